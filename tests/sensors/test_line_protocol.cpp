#include <gtest/gtest.h>

#include <cmath>

#include "sensors/line_protocol.h"
#include "sensors/zamrel_line_buffer.h"
#include "sensors/zamrel_sensor_kind.h"

namespace {

using Strings = std::vector<std::string>;

struct ParseCase {
  const char* line;
  const char* kind;
  // Whether a value is written as List or as plain text is part of the expectation: INIT rows give
  // "T" as a List even for a single name, DATA rows give it as text.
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
                  {{"UUID", "B7E2"}, {"T", Strings{"Voltage", "Current"}}, {"U", "V,mA"}}},
        ParseCase{"D;T:Voltage;V:3.301!", "DATA", {{"T", "Voltage"}, {"V", "3.301"}}},
        ParseCase{"D;T:Current;V:12.5;X:1!!", "DATA", {{"T", "Current"}, {"V", "12.5"}, {"X", "1"}}},
        ParseCase{"D;T:Voltage;;V:3.3;note!", "DATA", {{"T", "Voltage"}, {"V", "3.3"}}},
        ParseCase{"D;T:Voltage;V:1:2!", "DATA", {{"T", "Voltage"}, {"V", "1:2"}}}, ParseCase{"BTN", "BUTTON", {}},
        ParseCase{"OK", "", {}},
        // A missing closing "!" changes nothing.
        ParseCase{"I;UUID:B7E2;T:Voltage;U:V", "INIT", {{"UUID", "B7E2"}, {"T", Strings{"Voltage"}}, {"U", "V"}}},
        ParseCase{"I;T:Voltage,Current!", "INIT", {{"T", Strings{"Voltage", "Current"}}}},
        ParseCase{"I;UUID:B7E2;T:Voltage, Current!", "INIT", {{"UUID", "B7E2"}, {"T", Strings{"Voltage", " Current"}}}},
        ParseCase{"I;UUID:B7E2;T:!", "INIT", {{"UUID", "B7E2"}, {"T", Strings{""}}}},
        // In a DATA line "T" stays text, and the later part wins.
        ParseCase{"D;T:Voltage;T:Current;V:1!", "DATA", {{"T", "Current"}, {"V", "1"}}},
        ParseCase{"BTN!", "BUTTON", {}}, ParseCase{"BTNX", "BUTTON", {}}, ParseCase{"btn", "", {}},
        ParseCase{"d;T:Voltage;V:1!", "", {}}, ParseCase{"D;", "DATA", {}}, ParseCase{"I;", "INIT", {}},
        // Only trailing "!" go: an inner one stays in its value.
        ParseCase{"D;T:Voltage!;V:1!", "DATA", {{"T", "Voltage!"}, {"V", "1"}}},
        // Keys and values are not trimmed; a leading ":" gives the empty key.
        ParseCase{"D; T :Voltage;:x!", "DATA", {{" T ", "Voltage"}, {"", "x"}}}));

struct ReadingCase {
  // The value is compared only when ok is true; the 0 in the rejected rows is a filler.
  const char* text;
  bool ok;
  double value;
};

class ParseReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ParseReading, AcceptsDecimalNotationOnly) {
  const ReadingCase& c = GetParam();
  std::optional<double> got = parse_reading(c.text);
  // A mismatch has to end the test here, because the next line dereferences the optional.
  ASSERT_EQ(got.has_value(), c.ok) << '"' << c.text << '"';
  if (c.ok) EXPECT_DOUBLE_EQ(*got, c.value) << c.text;
}

// Blanks around a number are accepted, but blanks alone are not a number. "inf", "nan" and "0x10"
// are forms strtod would take, so these rows fail if the parser is replaced by a bare strtod call.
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
  // The literals are split because a hex escape swallows each hex digit after it: "\xffb" would be
  // read as one escape, not as a byte and a "b".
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

TEST(Utf8Decoding, IncompleteTailIsOnlyTheStartOfAValidCharacter) {
  // The second item is how many bytes at the end may still grow into a character: "\xe2\x82" waits
  // for a third byte, so 2. "\xe0\x80" gives 0, as no valid character starts that way, and so does
  // a lone continuation byte.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},          {"abc", 0},           {"x\xc3", 1}, {"x\xe2\x82", 2}, {"x\xf0\x9f\x94", 3},
      {"x\xc3\xa9", 0}, {"x\xe2\x82\xac", 0}, {"x\xff", 0}, {"x\xe0\x80", 0}, {"x\x82", 0},
  };
  for (const auto& [bytes, tail] : cases) EXPECT_EQ(utf8_incomplete_tail(bytes), tail) << bytes;
}

// Reads as they come from a port: each string is one read.
std::vector<std::string> lines_of(ZamrelLineBuffer& buffer, const std::vector<std::string>& reads,
                                  int* discarding_reads = nullptr) {
  std::vector<std::string> lines;
  for (const std::string& read : reads) {
    bool discarded = buffer.append(read);
    // With |= take_lines runs even when append has already reported a discard; a short-circuiting
    // || would skip it and lose the finished lines.
    discarded |= buffer.take_lines([&](const std::string& line) { lines.push_back(line); });
    // Counts reads, not lines or bytes: a read in which both calls discard adds one.
    if (discarded && discarding_reads) ++*discarding_reads;
  }
  return lines;
}

TEST(LineBuffer, CutsTrimmedLinesAcrossReadsAndKeepsSplitCharactersWhole) {
  ZamrelLineBuffer buffer;
  EXPECT_EQ(lines_of(buffer, {"D;T:Volt", "age;V:1!\r\n\n  \nD;T:Current;V:2!\nD;T:Vol"}),
            (Strings{"D;T:Voltage;V:1!", "D;T:Current;V:2!"}));
  EXPECT_EQ(buffer.text(), "D;T:Vol");
  // "é" and "€" with their bytes in two reads, and a byte that never decodes.
  EXPECT_EQ(lines_of(buffer, {"tage;N:\xc3", "\xa9\xe2", "\x82\xac\xff!\n"}),
            (Strings{"D;T:Voltage;N:\xc3\xa9\xe2\x82\xac!"}));
  EXPECT_EQ(buffer.text(), "");
}

TEST(LineBuffer, DiscardsTextThatRunsPastTheBoundUpToItsLineFeed) {
  ZamrelLineBuffer buffer;
  const std::string noise(700, 'x');
  int discarding = 0;
  // Below the bound nothing goes; past it the unfinished text goes, and so
  // does the rest of that line; the lines after its line feed are whole.
  EXPECT_EQ(lines_of(buffer, {"D;T:Voltage;V:1!\n" + noise}, &discarding), Strings{"D;T:Voltage;V:1!"});
  EXPECT_EQ(discarding, 0);
  EXPECT_EQ(buffer.text(), noise);
  for (int i = 0; i < 1000; ++i) {
    lines_of(buffer, {noise}, &discarding);
    EXPECT_LE(buffer.text().size(), ZamrelLineBuffer::kMaxUnfinished);
  }
  EXPECT_EQ(discarding, 1000);
  EXPECT_EQ(lines_of(buffer, {"xxD;T:Voltage;V:2!\nD;T:Voltage;V:3!\nD;T:"}, &discarding), Strings{"D;T:Voltage;V:3!"});
  EXPECT_EQ(discarding, 1001);
  EXPECT_EQ(lines_of(buffer, {"Voltage;V:4!\n"}, &discarding), Strings{"D;T:Voltage;V:4!"});
  EXPECT_EQ(discarding, 1001);

  // A line of exactly the bound is kept; one byte more is not, whether it
  // comes in pieces or in one read.
  ZamrelLineBuffer edge;
  const std::string longest(ZamrelLineBuffer::kMaxUnfinished, 'y');
  EXPECT_EQ(lines_of(edge, {longest, "\n"}), Strings{longest});
  EXPECT_EQ(lines_of(edge, {longest + "y", "\nok\n"}), Strings{"ok"});
  int whole = 0;
  EXPECT_EQ(lines_of(edge, {"a\n" + noise + noise + "\nb\n" + longest + "\n"}, &whole), (Strings{"a", "b", longest}));
  EXPECT_EQ(whole, 1);
}

TEST(LineBuffer, ALineThatThrowsIsLostAloneAndClearForgetsEverything) {
  ZamrelLineBuffer buffer;
  buffer.append("a\nb\nc\n");
  std::vector<std::string> seen;
  EXPECT_THROW(buffer.take_lines([&](const std::string& line) {
    seen.push_back(line);
    if (line == "b") throw std::runtime_error("bad line");
  }),
               std::runtime_error);
  EXPECT_EQ(seen, (Strings{"a", "b"}));
  EXPECT_EQ(buffer.text(), "c\n");
  EXPECT_EQ(lines_of(buffer, {""}), Strings{"c"});

  buffer.append("half a line \xe2\x82");
  buffer.clear();
  EXPECT_EQ(lines_of(buffer, {"\xac!\nnext\n"}), (Strings{"!", "next"}));
}

TEST(Commands, EndInOneLineFeedAndNoCarriageReturn) {
  EXPECT_EQ(command_bytes("DISCOVER!"), "DISCOVER!\n");
  EXPECT_EQ(trim(" \t D;T:Voltage;V:1!\r"), "D;T:Voltage;V:1!");
}

// The kinds' words go back out exactly as boards write them; any other word,
// in another case or with a blank, is a kind the link skips.
TEST(SensorKinds, AreTheProtocolsWordsExactly) {
  for (const ZamrelSensorKind kind : {ZamrelSensorKind::voltage, ZamrelSensorKind::current}) {
    EXPECT_EQ(parse_sensor_kind(sensor_kind_name(kind)), kind);
  }
  EXPECT_STREQ(sensor_kind_name(ZamrelSensorKind::voltage), "Voltage");
  EXPECT_STREQ(sensor_kind_name(ZamrelSensorKind::current), "Current");
  for (const char* word : {"Temperature", "voltage", "CURRENT", "Voltage ", "", "Volt"}) {
    EXPECT_EQ(parse_sensor_kind(word), std::nullopt) << '"' << word << '"';
  }
}

}  // namespace
