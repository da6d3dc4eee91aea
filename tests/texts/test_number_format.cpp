/*
 * Checks the texts that numbers are shown as: fixed-point at ordinary size, exponent notation
 * beyond it, and a phrase in the current language for infinities and NaN. The language is a
 * global, so the test that changes it sets English again before going on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"

namespace {

constexpr double kPastRange = std::numeric_limits<double>::infinity();

struct NumberCase {
  double value;
  int decimals;
  const char* text;
};

TEST(NumberFormat, ExponentNotationFromAThousandMillionOn) {
  // The notation is chosen on the rounded value: 999999999.996 becomes 1000000000.00 at two
  // decimals and so takes an exponent, while 999999999.994 stays fixed-point. A negative value
  // that rounds to zero keeps its sign.
  const NumberCase cases[] = {
      // Numbers of ordinary size: fixed-point, as format_fixed writes them.
      {3.3, 2, "3.30"},
      {-0.004, 2, "-0.00"},
      {1e-300, 4, "0.0000"},
      {-1e-300, 3, "-0.000"},
      {999999999.0, 1, "999999999.0"},
      {-999999999.0, 2, "-999999999.00"},
      {9.99e8, 2, "999000000.00"},
      // From 1e9 on, exponent notation with as many decimals.
      {1.0e9, 2, "1.00e+09"},
      {-1.0e9, 1, "-1.0e+09"},
      {999999999.996, 2, "1.00e+09"},  // ten digits once rounded
      {999999999.994, 2, "999999999.99"},
      {1e308, 4, "1.0000e+308"},
      {-1e308, 3, "-1.000e+308"},
      {1e300, 2, "1.00e+300"},
      {-1.7976931348623157e308, 2, "-1.80e+308"},
      {123456789012.0, 0, "1e+11"},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(format_number(c.value, c.decimals), c.text) << c.value;
  // Five significant digits either way.
  EXPECT_EQ(format_number(12345.678, 0, 4), "12346");
  // The third argument gives the decimals of the exponent form alone; the second, 0 here, rules
  // the fixed-point form.
  EXPECT_EQ(format_number(1.23456e15, 0, 4), "1.2346e+15");
}

TEST(NumberFormat, WhatNoDoubleHoldsIsOutOfRangeUnderNoUnit) {
  for (double v : {kPastRange, -kPastRange, std::nan("")}) {
    current_language = "en";
    EXPECT_EQ(format_number(v, 2), "out of range") << v;
    EXPECT_EQ(format_quantity(v, 4, u"V"), "out of range") << v;
    EXPECT_EQ(format_live_value(v), "out of range") << v;
    current_language = "he";
    EXPECT_EQ(format_number(v, 2).toStdString(), "מחוץ לטווח") << v;
  }
  current_language = "en";
  EXPECT_EQ(format_quantity(-1e308, 4, u"V"), "-1.0000e+308 V");
  // The last argument replaces the space before the unit.
  EXPECT_EQ(format_quantity(3.3, 2, u"V", u""), "3.30V");
  EXPECT_EQ(format_quantity(-0.25, 3, u"mA"), "-0.250 mA");
}

TEST(NumberFormat, LiveValuesKeepTheirShortForm) {
  // Length decides here, not only size: 1000000.00 takes 10 characters and stays, while
  // 999000000.00 would take 12 and becomes 9.99e+08.
  const std::vector<std::pair<double, const char*>> cases = {
      {3.3, "3.30"},           {1e6, "1000000.00"},         {-12345678.9, "-1.23e+07"},
      {1e308, "1.00e+308"},    {-1e308, "-1.00e+308"},      {1e-300, "0.00"},
      {9.99e8, "9.99e+08"},    {-1.7976931348623157e308, "-1.80e+308"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_live_value(value), text) << value;
    EXPECT_LE(format_live_value(value).size(), kLiveValueChars) << value;
  }
}

}  // namespace
