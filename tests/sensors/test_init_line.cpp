/*
 * Feeds raw line bytes to read_init_line and checks the parsed message together with two lists,
 * the unit texts and a flag for each unit that lost bytes. A table of cases drives the INIT
 * checks, and a plain loop covers lines of other kinds, which must yield no units.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sensors/zamrel_init_line.h"

namespace {

struct InitLineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> units;
  std::vector<bool> lost;
  // The default also fits the case with an é inside the UUID: dropping its two bytes from "B7éE2"
  // leaves "B7E2".
  std::string uuid = "B7E2";
};

void PrintTo(const InitLineCase& c, std::ostream* os) { *os << c.name; }

class InitLineUnits : public ::testing::TestWithParam<InitLineCase> {};

// Every byte beyond ASCII is dropped before parsing, as discovery always
// did; an entry of "U" that loses one says so and keeps what the board wrote.
TEST_P(InitLineUnits, NoteTheEntriesThatLostBytes) {
  const InitLineCase& c = GetParam();
  const ZamrelInitLine line = read_init_line(c.bytes);
  // Stops the case here, since the checks below mean nothing for a line that is not INIT.
  ASSERT_EQ(line.message.kind, "INIT");
  EXPECT_EQ(line.message.text("UUID"), c.uuid);
  EXPECT_EQ(line.units, c.units);
  // Flags run parallel to the units: "U:V\xff,mA!" gives {true, false}, and a missing or empty "U"
  // leaves both lists empty.
  EXPECT_EQ(line.unit_lost_bytes, c.lost);
}

const std::string kMicro = "\xc2\xb5";
// U+FFFD in UTF-8, which stands in a unit for a byte that does not decode; a valid character such
// as kMicro is kept as it is.
const std::string kReplacement = "\xef\xbf\xbd";

// One literal is split before "E2" because those letters are hex digits and would otherwise extend
// the \xa9 escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, InitLineUnits,
    ::testing::Values(
        InitLineCase{"Plain", "I;UUID:B7E2;T:Voltage,Current;U:V,mA!", {"V", "mA"}, {false, false}},
        InitLineCase{"NoUnits", "I;UUID:B7E2;T:Voltage,Current!", {}, {}},
        InitLineCase{"EmptyUnits", "I;UUID:B7E2;T:Voltage;U:!", {}, {}},
        InitLineCase{"EmptyEntry", "I;UUID:B7E2;T:Voltage,Current;U:,mA", {"", "mA"}, {false, false}},
        InitLineCase{"MicroBeforeTheUnit", "I;UUID:B7E2;T:Voltage,Current;U:" + kMicro + "V,mA!", {kMicro + "V", "mA"},
                     {true, false}},
        InitLineCase{"ByteAfterTheUnitBeforeTheComma", "I;UUID:B7E2;T:Voltage,Current;U:V\xff,mA!",
                     {"V" + kReplacement, "mA"}, {true, false}},
        InitLineCase{"ByteAfterTheCommaBelongsToTheNextEntry", "I;UUID:B7E2;T:Voltage,Current;U:V,\xffmA!",
                     {"V", kReplacement + "mA"}, {false, true}},
        InitLineCase{"ByteBeforeTheClosingMark", "I;UUID:B7E2;T:Current;U:mA\xc3!", {"mA" + kReplacement}, {true}},
        InitLineCase{"AnEntryOfDroppedBytesOnly", "I;UUID:B7E2;T:Voltage;U:" + kMicro + "!", {kMicro}, {true}},
        InitLineCase{"BytesElsewhereLeaveTheUnitsAlone",
                     "\xc2\xa0I;UUID:B7\xc3\xa9" "E2;T:Voltage;X:\xff;U:mV!\xe2\x80\x8b", {"mV"}, {false}},
        InitLineCase{"TheLastUnitFieldCounts", "I;UUID:B7E2;T:Voltage;U:" + kMicro + "V;U:mV!", {"mV"}, {false}},
        InitLineCase{"BlanksAroundTheLineAreTrimmed", "  I;UUID:B7E2;T:Voltage;U:V!\r", {"V"}, {false}}),
    [](const ::testing::TestParamInfo<InitLineCase>& info) { return std::string(info.param.name); });

TEST(InitLine, OtherLinesHaveNoUnits) {
  // Dropping \xc2 from the last line leaves "xI;U:V", which still does not begin with "I;".
  for (const std::string bytes : {"D;T:Voltage;U:" + kMicro + "V!", std::string("BTN"), std::string("x\xc2I;U:V")}) {
    const ZamrelInitLine line = read_init_line(bytes);
    EXPECT_NE(line.message.kind, "INIT") << bytes;
    EXPECT_TRUE(line.units.empty()) << bytes;
  }
}

}  // namespace
