/*
 * Checks text lookup, the fallback to English, the bidi switch and fixed-decimal formatting.
 * Lookups depend on the globals current_language and HAS_BIDI, which tests overwrite, so the
 * fixture restores both after each test.
 */
#include <gtest/gtest.h>

#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"

namespace {

class Texts : public ::testing::Test {
 protected:
  void TearDown() override {
    current_language = "en";
    HAS_BIDI = detect_bidi();
  }
};

TEST_F(Texts, EnglishTableHoldsTheKeysInOrder) {
  const TextTable& en = TRANSLATIONS.at("en");
  ASSERT_EQ(en.size(), 66u);
  EXPECT_EQ(en.front().first, "app_title");
  EXPECT_EQ(en[25].first, "log");
  EXPECT_EQ(en.back(), (std::pair<std::string, std::string>{"linear_fit", "Linear Fit"}));
  EXPECT_EQ(get_text("connection_error"),
            "Could not connect to update server.\nPlease check your internet connection.");
  EXPECT_EQ(format_text(get_text("new_version"), "1.2.0"), "New Version Available: 1.2.0");
}

TEST_F(Texts, MissingKeyGivesTheKeyInEveryLanguage) {
  EXPECT_EQ(get_text("no_such_key"), "no_such_key");
  current_language = "xx";  // a language without a table reads English
  EXPECT_EQ(get_text("scan"), "🔍 Scan for sensors");
  EXPECT_EQ(get_text("no_such_key"), "no_such_key");
}

TEST_F(Texts, BidiLookupChangesOnlyHebrewWithTheReordering) {
  EXPECT_TRUE(HAS_BIDI);
  EXPECT_EQ(get_text_bidi("vi_title"), get_text("vi_title"));
  // Reordering proper: a right-to-left run comes out reversed, digits kept.
  EXPECT_EQ(reorder_visual("\u05d0\u05d1\u05d2 12"), "12 \u05d2\u05d1\u05d0");
  // With reordering switched off, Hebrew comes back in its stored order, so both lookups must
  // agree.
  HAS_BIDI = false;
  current_language = "he";
  EXPECT_EQ(get_text_bidi("time_s"), get_text("time_s"));
}

TEST(NumberFormat, FixedDecimalsIgnoreTheLocaleAndKeepTheSign) {
  EXPECT_EQ(format_fixed(3.3, 2), "3.30");
  // The value rounds to zero at two decimals, yet the minus sign stays.
  EXPECT_EQ(format_fixed(-0.004, 2), "-0.00");
  EXPECT_EQ(format_fixed(230.5, 2), "230.50");
  EXPECT_EQ(format_fixed(0.0, 1), "0.0");
  // 12.25 is exact in binary, so this is a real tie: it goes to the even digit 2, not up to 12.3.
  EXPECT_EQ(format_fixed(12.25, 1), "12.2");  // round half to even, as the C library does
}

}  // namespace
