/*
 * Checks how UUIDs are turned into sheet names that are valid and unique within one workbook. Each
 * case of the table first takes some names, then asks for a series of one or more sheets and
 * compares the result. The second test covers take, which refuses an unfit or taken name where
 * take_series would alter it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "export/zamrel_sheet_names.h"

namespace {

struct NamingCase {
  const char* what;
  // UUIDs named before, each with its number of sheets; "Run" as the
  // workbook writer takes it.
  std::vector<std::pair<std::string, std::size_t>> before;
  std::string wanted;
  std::size_t count;
  std::vector<std::string> expected;
};

// 40 characters, nine more than a sheet name may have.
const std::string k40 = "0123456789abcdef0123456789abcdef-AAAAAAA";

TEST(SheetNames, MakesSafeUniqueNames) {
  // Suffixes count towards the 31 characters, so the text before them is cut further: 25 + "~2" +
  // " (2)" is 31. A character is never split: 30 letters and an emoji of two units would be 32, so
  // the emoji goes. If one name of a series is taken, the whole series gives way, as "B2" does to
  // an earlier "B2 (2)".
  const NamingCase cases[] = {
      {"a plain UUID", {}, "A1", 1, {"A1"}},
      {"continuations", {}, "A1", 3, {"A1", "A1 (2)", "A1 (3)"}},
      {"the characters a name may not hold", {}, "a/b\\c[d]e:f*g?h", 1, {"a_b_c_d_e_f_g_h"}},
      {"an apostrophe first or last, not between", {}, "'O'Brien'", 1, {"_O'Brien_"}},
      {"no text", {}, "", 1, {"Board"}},
      {"control characters, reordering ones and bytes that are not UTF-8",
       {},
       "A\x01" "B\xff" "C\u202e" "D\x7f",
       1,
       {"A_B_C_D_"}},
      {"cut to 31", {}, k40, 2, {k40.substr(0, 31), k40.substr(0, 27) + " (2)"}},
      {"a cut that ends on an apostrophe", {}, std::string(30, 'x') + "'yz", 1, {std::string(30, 'x') + "_"}},
      {"a character beyond U+FFFF counts two", {}, std::string(30, 'x') + "\U0001F600", 1, {std::string(30, 'x')}},
      {"the same after the cut", {{k40, 1}}, k40.substr(0, 33) + "BBBBBBB", 1, {k40.substr(0, 29) + "~2"}},
      {"differs only in case", {{"ab12", 1}}, "AB12", 2, {"AB12~2", "AB12~2 (2)"}},
      {"differs only in case twice", {{"ab12", 1}, {"AB12", 1}}, "Ab12", 1, {"Ab12~3"}},
      {"differs only in case beyond ASCII", {{"caf\u00e9", 1}}, "CAF\u00c9", 1, {"CAF\u00c9~2"}},
      {"reserved", {}, "History", 1, {"History~2"}},
      {"reserved in any case", {}, "hIsToRy", 1, {"hIsToRy~2"}},
      {"a name of the program's", {{"Run", 1}}, "run", 1, {"run~2"}},
      {"another board's continuation", {{"A1", 2}}, "A1 (2)", 1, {"A1 (2)~2"}},
      {"a continuation in the way", {{"B2 (2)", 1}}, "B2", 2, {"B2~2", "B2~2 (2)"}},
      {"a long UUID given way", {{k40, 1}}, k40, 2, {k40.substr(0, 29) + "~2", k40.substr(0, 25) + "~2 (2)"}},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so that names taken in one case do not clash with those of the
    // next.
    ZamrelSheetNames names;
    for (const auto& [uuid, count] : c.before) names.take_series(uuid, count);
    const std::vector<std::string> got = names.take_series(c.wanted, c.count);
    EXPECT_EQ(got, c.expected);
    for (const std::string& name : got) EXPECT_TRUE(names.taken(name)) << name;
  }
}

TEST(SheetNames, TakesTheProgramsOwnNamesOnlyOnceAndOnlySafe) {
  ZamrelSheetNames names;
  EXPECT_TRUE(names.take("Sheet1"));
  EXPECT_TRUE(names.take("Run"));
  EXPECT_FALSE(names.take("RUN"));
  EXPECT_FALSE(names.take("history"));
  EXPECT_FALSE(names.take("a/b"));
  EXPECT_FALSE(names.take(std::string(32, 'x')));
  // The refused "a/b" must leave nothing behind, not even the form it would have had as a UUID.
  EXPECT_FALSE(names.taken("a_b"));
  EXPECT_EQ(names.take_series("sheet1", 1), std::vector<std::string>{"sheet1~2"});
}

}  // namespace
