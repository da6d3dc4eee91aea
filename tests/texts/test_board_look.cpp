/*
 * Checks how a board gets its two line colours and its name. The colours depend on the board's
 * rank among the UUIDs given; the names are read from the `board_names` member of the settings,
 * cleaned, and written back by `store`. A board without a usable name is captioned with its UUID.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "texts/zamrel_board_look.h"
#include "texts/zamrel_settings.h"

namespace {

// A board's colours follow its place in UUID order, never the order the
// boards were found in; a board alone has the colours a board always had.
TEST(BoardLook, ColoursFollowTheUuidOrderWhateverTheOrderGiven) {
  const std::vector<std::string> found = {"D4", "B2", "A1", "C3"};
  const std::vector<std::string> other_scan = {"A1", "C3", "D4", "B2"};
  for (std::size_t k = 0; k < 4; ++k) {
    // Builds the UUID at sorted place k, so k = 2 gives "C3", which must have pair 2 in both scan
    // orders.
    const std::string uuid = std::string(1, static_cast<char>('A' + k)) + std::to_string(k + 1);
    const ZamrelBoardColours pair = ZamrelBoardLook::colours(uuid, found);
    EXPECT_STREQ(pair.voltage, ZamrelBoardLook::colours(k).voltage) << uuid;
    EXPECT_STREQ(pair.current, ZamrelBoardLook::colours(k).current) << uuid;
    EXPECT_STREQ(ZamrelBoardLook::colours(uuid, other_scan).voltage, pair.voltage) << uuid;
  }
  // An empty list counts like a list of this board alone: both give the first pair.
  for (const std::vector<std::string>& alone : {std::vector<std::string>{"ZZ9"}, std::vector<std::string>{}}) {
    EXPECT_STREQ(ZamrelBoardLook::colours("ZZ9", alone).voltage, "#1f77b4");
    EXPECT_STREQ(ZamrelBoardLook::colours("ZZ9", alone).current, "#ff7f0e");
  }
  // Every line of the pairs before they come round again has a colour of its own.
  std::set<std::string> seen;
  for (std::size_t k = 0; k < ZamrelBoardLook::colour_pairs(); ++k) {
    seen.insert(ZamrelBoardLook::colours(k).voltage);
    seen.insert(ZamrelBoardLook::colours(k).current);
  }
  // The set drops duplicates, so it reaches this size only if no colour occurs twice, within a
  // pair or across pairs.
  EXPECT_EQ(seen.size(), 2 * ZamrelBoardLook::colour_pairs());
  EXPECT_STREQ(ZamrelBoardLook::colours(ZamrelBoardLook::colour_pairs()).voltage, "#1f77b4");
}

TEST(BoardLook, NamesComeFromTheSettingsAndWhatIsNoNameIsLeftOut) {
  const Settings settings = Settings::parse(R"({
    "language": "he",
    "board_names": {"A1": "  Left supply ", "B2": 12, "C3": "", "D4": "Load\u202e\n bank", "E5": null}
  })");
  const ZamrelBoardLook look(settings);
  EXPECT_EQ(look.name("A1"), "Left supply");
  EXPECT_EQ(look.caption("A1"), "Left supply");
  EXPECT_EQ(look.name("D4"), "Load bank");
  // A number, an empty string, a null and a missing entry all count as no name.
  for (const char* uuid : {"B2", "C3", "E5", "F6"}) {
    EXPECT_EQ(look.name(uuid), "") << uuid;
    EXPECT_EQ(look.caption(uuid), uuid) << uuid;
  }
  for (const char* text : {R"({"board_names": ["A1"]})", R"({"board_names": "A1"})", "{}"}) {
    EXPECT_TRUE(ZamrelBoardLook(Settings::parse(text)).names().empty()) << text;
  }
}

TEST(BoardLook, StoringNamesKeepsEveryOtherMemberInItsPlace) {
  Settings settings = Settings::parse(R"({"language": "en", "board_names": {"Z9": "old"}, "mqtt": {"host": "h"}})");
  ZamrelBoardLook look(settings);
  look.set_name("B2", "Bench supply");
  look.set_name("Z9", "   ");  // takes the name away
  look.store(settings);
  EXPECT_EQ(settings.dump(), R"({"language":"en","board_names":{"B2":"Bench supply"},"mqtt":{"host":"h"}})");
  // When the last name goes, the member goes with it and leaves no empty object behind.
  look.set_name("B2", "");
  look.store(settings);
  EXPECT_EQ(settings.dump(), R"({"language":"en","mqtt":{"host":"h"}})");
  Settings fresh = Settings::parse(R"({"language": "en"})");
  look.set_name("A1", "x");
  look.store(fresh);
  EXPECT_EQ(fresh.dump(), R"({"language":"en","board_names":{"A1":"x"}})");
}

TEST(BoardLook, ANameIsOneLineOfAtMostFortyCharacters) {
  // One character here is four UTF-8 bytes or two UTF-16 units. A limit of 40 counted in bytes
  // would keep 10 of them and one in UTF-16 units 20, so the test holds only if whole characters
  // are counted.
  const std::string emoji = "\xf0\x9f\x94\x8b";  // outside the Basic Multilingual Plane
  std::string long_name;
  for (int k = 0; k < 45; ++k) long_name += emoji;
  std::string forty;
  for (int k = 0; k < 40; ++k) forty += emoji;
  // Control characters are dropped with no space in their place, which joins "Tab" and "bed";
  // spaces at the ends go, those inside stay.
  const struct {
    std::string typed, kept;
  } cases[] = {
      {"Supply", "Supply"},
      {"\tTab\r\nbed ", "Tabbed"},
      {"\u200fRTL\u202d mark\u2028", "RTL mark"},
      {"\xd7\xa1\xd7\xA4\xd7\xA7", "\xd7\xa1\xd7\xA4\xd7\xA7"},  // Hebrew letters stay
      {long_name, forty},
      {std::string(50, 'a'), std::string(40, 'a')},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ZamrelBoardLook::clean_name(c.typed), c.kept) << c.typed;
}

}  // namespace
