#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The worksheet names of one workbook, made so that the spreadsheet
// programs open it: at most 31 characters (counted as UTF-16 code units, as
// they count them), none of [ ] : * ? / \, no apostrophe first or last,
// never empty, never the reserved "History", and unique without regard to
// case. Case is compared as those programs do for ASCII letters; any two
// characters beyond ASCII are taken for the same letter, which may give a
// name a "~2" it did not need but never lets two names clash.
class ZamrelSheetNames {
 public:
  static constexpr std::size_t kMaxLength = 31;

  // "History" is taken from the start.
  ZamrelSheetNames();

  // `text` as a sheet may be named, whatever names are taken: each
  // character a name may not hold ([ ] : * ? / \, a control character, a
  // character that reorders text, a byte that is not UTF-8) replaced by
  // "_", an apostrophe first or last too, cut to 31; "Board" for no text.
  static std::string safe(std::string_view text);

  // Takes `name` as it is (one of the program's own, such as "Sheet1" or
  // "Run"); false, taking nothing, when it is taken already or not safe.
  bool take(const std::string& name);

  // Takes and returns the names of the `count` sheets (at least one) of one
  // table that `wanted` names: safe(wanted), then "<it> (2)", "<it> (3)"...,
  // the text cut so that each fits in 31. When any of them is taken already,
  // "<it>~2" and its "<it>~2 (2)"..., else "<it>~3" and so on: the first
  // whose names are all free.
  std::vector<std::string> take_series(std::string_view wanted, std::size_t count);

  bool taken(std::string_view name) const;

 private:
  std::set<std::string> keys_;
};
