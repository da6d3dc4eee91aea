/*
 * Checks how an update feed is judged: versions are compared piece by piece, the feed's JSON
 * becomes a verdict, and only web addresses are accepted for the browser. The tests pass literal
 * input to free functions and share no state, so their order does not matter. Bad versions make
 * the comparison throw, while a bad feed gives a failed verdict with a description.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "update/zamrel_update_feed.h"

namespace {

TEST(CompareVersions, ComparesPieceByPieceAsNumbers) {
  struct Case {
    const char* candidate;
    const char* reference;
    int expected;
  };
  const Case cases[] = {
      {"1.0.1", "1.0.1", 0},
      {"1.0.1.0", "1.0.1", 0},
      {"1.0.1", "1.0.1.0.0", 0},
      {"1.0.10", "1.0.9", 1},
      {"1.0.9", "1.0.10", -1},
      {"1.1", "1.0.1", 1},
      {"1.0", "1.0.1", -1},
      {"2", "1.99.99", 1},
      {"01.000.1", "1.0.1", 0},
      {" 1 . 0 .2", "1.0.1", 1},
      {"+1.0.2", "1.0.1", 1},
      {"1.-1", "1.0", -1},
      {"-0.0.1", "0.0.1", 0},
      {"1.0.-2", "1.0.-3", 1},
      {"99999999999999999999999.0", "1.0", 1},
      {"1.0.1", "1.0.99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_versions(c.candidate, c.reference), c.expected) << c.candidate << " vs " << c.reference;
  }
}

TEST(CompareVersions, APieceThatIsNotANumberFails) {
  // A piece needs at least one digit, so an empty one, a lone sign and a lone space all fail, as
  // do letters after the digits.
  const char* bad[] = {"", "1..0", "1.0.", ".1", "1.0.1-beta", "1.0.1b", "v1.0", "1.+", "1. ", "1.0x1", "1.0.0x"};
  for (const char* version : bad) {
    EXPECT_THROW(compare_versions(version, "1.0.1"), std::invalid_argument) << '"' << version << '"';
    // Each version is tried on both sides, so a bad reference fails just as a bad candidate does.
    EXPECT_THROW(compare_versions("1.0.1", version), std::invalid_argument) << '"' << version << '"';
  }
}

// A feed of a few megabytes can nest a million levels deep, which copying
// it, or even reading an ordered object with a member beside a deep one,
// would overflow the stack on. Such a feed fails; ordinary nesting does not.
TEST(UpdateFeedVerdict, AFeedNestedTooDeeplyFails) {
  using Kind = UpdateVerdict::Kind;
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  // The deep value stands in for the version, beside it, and inside a release entry.
  const std::string bodies[] = {
      "{\"latest\": " + deep + "}",
      "{\"latest\": \"1.0\", \"x\": " + deep + "}",
      "{\"latest\": \"2.0\", \"releases\": {\"2.0\": {\"download_url\": " + deep + ", \"release_notes\": \"n\"}}}",
  };
  for (const std::string& body : bodies) {
    const UpdateVerdict v = judge_update_feed(body, "1.0.1");
    EXPECT_EQ(v.kind, Kind::failed);
    // The first body also lacks a usable version, yet the message is about depth, so depth is
    // judged first.
    EXPECT_EQ(v.description, "the update feed nests deeper than 100 levels");
  }
  // 98 arrays inside the object make 99 levels, which is within the limit. The verdict is
  // up_to_date because 1.0 is older than 1.0.1.
  const std::string plain = std::string(98, '[') + std::string(98, ']');
  EXPECT_EQ(judge_update_feed("{\"latest\": \"1.0\", \"x\": " + plain + "}", "1.0.1").kind, Kind::up_to_date);
}

// "latest" is what the comparison reads and nothing more: digits in pieces
// between single dots, at most 64 characters.
TEST(FeedVerdict, LatestIsAVersionOfDigitsAndDotsOnly) {
  using Kind = UpdateVerdict::Kind;
  std::string line_feeds;
  // Appends a backslash and an n, which the JSON parser turns into a line feed, so the decoded
  // version holds 200000 of them.
  for (int k = 0; k < 200000; ++k) line_feeds += "\\n";
  // One digit and 63 zeros make exactly 64 characters, the longest version accepted. The case with
  // one more zero has to fail.
  const std::string longest = "2" + std::string(63, '0');
  const std::pair<std::string, bool> cases[] = {
      {"2.0", true},
      {longest, true},
      {longest + "0", false},
      {"9" + line_feeds + ".0", false},
      {" 2.0", false},
      {"2.0 ", false},
      {"+2.0", false},
      {"2..0", false},
      {"2.0.", false},
      {".2", false},
      {"2.0\\u202e", false},
      {"2.0\\r", false},
  };
  for (const auto& [latest, accepted] : cases) {
    const UpdateVerdict v = judge_update_feed("{\"latest\": \"" + latest + "\"}", "1.0.1");
    // The message is cut to 80 characters because the line feed case is over 400000 characters
    // long.
    EXPECT_EQ(v.kind, accepted ? Kind::newer : Kind::failed) << latest.substr(0, 80);
    if (accepted) {
      EXPECT_EQ(v.version, latest);
    } else {
      EXPECT_EQ(v.description, "\"latest\" is not a version") << latest.substr(0, 80);
    }
  }
}

TEST(WebAddress, OnlyHttpAndHttpsAddressesGoToTheBrowser) {
  const std::pair<const char*, bool> cases[] = {
      {"https://updates.example/zamrel-1.2.0.zip", true},
      {"http://updates.example/download", true},
      {"HTTPS://updates.example/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"zamrel-handler://run", false},
      {"ftp://updates.example/x", false},
      {"https://", false},
      {"updates.example/x", false},
      {"", false},
  };
  for (const auto& [url, web] : cases) EXPECT_EQ(is_web_address(url), web) << url;
}

}  // namespace
