#include <gtest/gtest.h>

#include <cmath>

#include "sensors/line_protocol.h"

namespace {

using List = std::vector<std::string>;

struct ParseCase {
  const char* line;
  const char* kind;
  std::map<std::string, FieldValue> fields;
};

class ParseMessage : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseMessage, GivesKindAndFields) {
  const ParseCase& c = GetParam();
  ParsedMessage msg = parse_message(c.line);
  EXPECT_EQ(msg.kind, c.kind) << c.line;
  EXPECT_EQ(msg.fields, c.fields) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseMessage,
    ::testing::Values(
        ParseCase{"I;UUID:B7E2;T:Voltage,Current;U:V,mA!",
                  "INIT",
                  {{"UUID", "B7E2"}, {"T", List{"Voltage", "Current"}}, {"U", "V,mA"}}},
        ParseCase{"D;T:Voltage;V:3.301!", "DATA", {{"T", "Voltage"}, {"V", "3.301"}}},
        ParseCase{"D;T:Current;V:12.5;X:1!!", "DATA", {{"T", "Current"}, {"V", "12.5"}, {"X", "1"}}},
        ParseCase{"D;T:Voltage;;V:3.3;note!", "DATA", {{"T", "Voltage"}, {"V", "3.3"}}},
        ParseCase{"D;T:Voltage;V:1:2!", "DATA", {{"T", "Voltage"}, {"V", "1:2"}}}, ParseCase{"BTN", "BUTTON", {}},
        ParseCase{"OK", "", {}},
        // A missing closing "!" changes nothing.
        ParseCase{"I;UUID:B7E2;T:Voltage;U:V", "INIT", {{"UUID", "B7E2"}, {"T", List{"Voltage"}}, {"U", "V"}}},
        ParseCase{"I;T:Voltage,Current!", "INIT", {{"T", List{"Voltage", "Current"}}}},
        ParseCase{"I;UUID:B7E2;T:Voltage, Current!", "INIT", {{"UUID", "B7E2"}, {"T", List{"Voltage", " Current"}}}},
        ParseCase{"I;UUID:B7E2;T:!", "INIT", {{"UUID", "B7E2"}, {"T", List{""}}}},
        // In a DATA line "T" stays text, and the later part wins.
        ParseCase{"D;T:Voltage;T:Current;V:1!", "DATA", {{"T", "Current"}, {"V", "1"}}},
        ParseCase{"BTN!", "BUTTON", {}}, ParseCase{"BTNX", "BUTTON", {}}, ParseCase{"btn", "", {}},
        ParseCase{"d;T:Voltage;V:1!", "", {}}, ParseCase{"D;", "DATA", {}}, ParseCase{"I;", "INIT", {}},
        // Only trailing "!" go: an inner one stays in its value.
        ParseCase{"D;T:Voltage!;V:1!", "DATA", {{"T", "Voltage!"}, {"V", "1"}}},
        // Keys and values are not trimmed; a leading ":" gives the empty key.
        ParseCase{"D; T :Voltage;:x!", "DATA", {{" T ", "Voltage"}, {"", "x"}}}));

struct ReadingCase {
  const char* text;
  bool ok;
  double value;
};

class ParseReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ParseReading, AcceptsDecimalNotationOnly) {
  const ReadingCase& c = GetParam();
  std::optional<double> got = parse_reading(c.text);
  ASSERT_EQ(got.has_value(), c.ok) << '"' << c.text << '"';
  if (c.ok) EXPECT_DOUBLE_EQ(*got, c.value) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Readings, ParseReading,
                         ::testing::Values(ReadingCase{"3.301", true, 3.301}, ReadingCase{" 3.3 ", true, 3.3},
                                           ReadingCase{"-0.5", true, -0.5}, ReadingCase{"+2", true, 2},
                                           ReadingCase{"1e-3", true, 0.001}, ReadingCase{"2.5E2", true, 250},
                                           ReadingCase{".5", true, 0.5}, ReadingCase{"7.", true, 7},
                                           ReadingCase{"", false, 0}, ReadingCase{"   ", false, 0},
                                           ReadingCase{"abc", false, 0}, ReadingCase{"3,3", false, 0},
                                           ReadingCase{"1:2", false, 0}, ReadingCase{"inf", false, 0},
                                           ReadingCase{"nan", false, 0}, ReadingCase{"+-1", false, 0},
                                           ReadingCase{"0x10", false, 0}, ReadingCase{"1.2.3", false, 0}));

TEST(Utf8Decoding, DropsOnlyBytesThatDoNotDecode) {
  EXPECT_EQ(decode_utf8_dropping_invalid("D;T:Voltage;V:1!\n"), "D;T:Voltage;V:1!\n");
  EXPECT_EQ(decode_utf8_dropping_invalid("a\xff"
                                         "b\xc3\xa9"
                                         "c"),
            "ab\xc3\xa9"
            "c");
  // A sequence cut at the end of a chunk does not decode within it.
  EXPECT_EQ(decode_utf8_dropping_invalid("x\xe2\x82"), "x");
  // Overlong forms and surrogates are not UTF-8.
  EXPECT_EQ(decode_utf8_dropping_invalid("\xc0\xaf"
                                         "A\xed\xa0\x80"
                                         "B"),
            "AB");
}

TEST(Commands, EndInOneLineFeedAndNoCarriageReturn) {
  EXPECT_EQ(command_bytes("DISCOVER!"), "DISCOVER!\n");
  EXPECT_EQ(trim(" \t D;T:Voltage;V:1!\r"), "D;T:Voltage;V:1!");
}

}  // namespace
