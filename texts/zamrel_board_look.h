#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "texts/zamrel_settings.h"

// The colours of one board's two lines and live values, as "#rrggbb".
struct ZamrelBoardColours {
  const char* voltage;
  const char* current;
};

// How the window and the workbooks tell boards apart: each board's colour
// pair and the name the user gave it. Boards are coloured by their place in
// UUID order, never by the order a scan found them: the same boards get the
// same colours at every scan and every start, and a board alone has the
// first pair (blue voltage, orange current). The names are kept in the
// settings file's "board_names" member, a UUID to a name each; a name is
// optional, and a member that is no such object, or an entry that is no
// text, is read as no name (and left in the file as it is until a name is
// saved).
class ZamrelBoardLook {
 public:
  // At most this many characters of a name are kept.
  static constexpr int kMaxNameChars = 40;

  // No names.
  ZamrelBoardLook() = default;
  // The names that `settings` holds.
  explicit ZamrelBoardLook(const Settings& settings);

  // The pair at `place` in UUID order (0: the first board); the pairs come
  // round again after the last.
  static ZamrelBoardColours colours(std::size_t place);
  // The pair of the board `uuid` among the boards `uuids` (in any order);
  // the first pair when it is not among them.
  static ZamrelBoardColours colours(const std::string& uuid, const std::vector<std::string>& uuids);
  // How many pairs there are before they come round again.
  static std::size_t colour_pairs();

  // The user's name for the board; empty when it has none.
  std::string name(const std::string& uuid) const;
  // What names the board to a person: its name, else its UUID.
  std::string caption(const std::string& uuid) const;
  // Gives the board a name, or takes its name away (an empty `name`). The
  // name is cut to kMaxNameChars characters and loses the white space at
  // either end.
  void set_name(const std::string& uuid, const std::string& name);
  // Every name, by UUID.
  const std::map<std::string, std::string>& names() const { return names_; }

  // Puts the names in `settings` as its "board_names" member, in its old
  // place or at the end; every other member stays as it was. No names take
  // the member away.
  void store(Settings& settings) const;

  // A name as kept: white space trimmed at either end, control and format
  // characters (line breaks, direction marks and overrides) left out, cut
  // to kMaxNameChars characters.
  static std::string clean_name(const std::string& name);

 private:
  std::map<std::string, std::string> names_;
};
