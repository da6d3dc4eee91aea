#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "sensors/zamrel_stored_units.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct UnitCase {
  const char* type;
  std::optional<std::string> units;
  double reading;
  std::optional<double> stored;  // none: the unit is not known, nothing is stored
};

class StoredUnits : public ::testing::TestWithParam<UnitCase> {};

// Exactly the number a board reporting in V or mA would have sent, so that
// a workbook's 16 digits give it back.
TEST_P(StoredUnits, ReadingBecomesVoltsOrMilliamperes) {
  const UnitCase& c = GetParam();
  const ZamrelSensorKind kind = parse_sensor_kind(c.type).value();
  EXPECT_EQ(stored_value(kind, c.units, c.reading), c.stored);
  EXPECT_EQ(unit_known(kind, c.units), c.stored.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredUnits,
    ::testing::Values(UnitCase{"Voltage", "V", 4.1274, 4.1274}, UnitCase{"Voltage", "mV", 4127.4, 4.1274},
                      UnitCase{"Voltage", "mV", -12.5, -0.0125}, UnitCase{"Voltage", "MV", 3300, 3.3},
                      UnitCase{"Voltage", "mv", 1, 0.001}, UnitCase{"Current", "mA", 120.5, 120.5},
                      UnitCase{"Current", "A", 0.1205, 120.5}, UnitCase{"Current", "a", -2, -2000},
                      UnitCase{"Current", "MA", 4, 4}, UnitCase{"Voltage", "v", 2, 2},
                      // None or an empty one: the stored unit.
                      UnitCase{"Voltage", std::nullopt, 3.3, 3.3}, UnitCase{"Current", "", 9, 9},
                      // A unit of the other quantity, a multiple the histories
                      // cannot hold, a word, a blank or a character beyond
                      // ASCII: unknown.
                      UnitCase{"Voltage", "A", 3.3, std::nullopt}, UnitCase{"Current", "mV", 7, std::nullopt},
                      UnitCase{"Voltage", "kV", 1.5, std::nullopt}, UnitCase{"Current", "uA", 1.5, std::nullopt},
                      UnitCase{"Voltage", "Volts", 1.5, std::nullopt}, UnitCase{"Voltage", " mV", 2, std::nullopt},
                      UnitCase{"Voltage", "\xc2\xb5V", 2, std::nullopt}, UnitCase{"Voltage", "V\r", 2, std::nullopt},
                      UnitCase{"Voltage", "mV", 0.0, 0.0}, UnitCase{"Voltage", "mV", 3301.9, 3.3019},
                      UnitCase{"Voltage", "mV", 3299.7, 3.2997}, UnitCase{"Current", "A", 0.12345, 123.45},
                      UnitCase{"Current", "A", 0.00001, 0.01}, UnitCase{"Voltage", "mV", 1e-320, 1e-323},
                      // Beyond the range of a double a reading in A is what
                      // it is in mA: too large to hold.
                      UnitCase{"Current", "A", 1e306, kInf}, UnitCase{"Current", "A", -1e306, -kInf}));

}  // namespace
