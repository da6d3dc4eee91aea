#include "sensors/zamrel_stored_units.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool same_unit(const std::optional<std::string>& units, const char* unit) {
  if (!units) return false;
  const std::string wanted(unit);
  // Boards and the unit command write the unit in either case ("UNIT:MV!").
  return std::equal(units->begin(), units->end(), wanted.begin(), wanted.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// `reading` times ten to `shift`, moved in its decimal digits: a board's
// 3301.9 mV becomes the double nearest 3.3019, exactly what a reading of
// 3.3019 V would have been. A product in binary can miss it by a unit of the
// last place, and a workbook that keeps 16 digits would then not give the
// stored number back.
double shift_decimal(double reading, int shift) {
  const double factor = shift > 0 ? 1000.0 : 0.001;
  if (!std::isfinite(reading) || reading == 0) return reading * factor;
  char text[64];
  // The shortest digits that give the reading back, as d.ddde±xx.
  const auto written = std::to_chars(text, text + sizeof text, reading, std::chars_format::scientific);
  if (written.ec != std::errc()) return reading * factor;
  std::string digits(text, written.ptr);
  const std::size_t e = digits.find('e');
  if (e == std::string::npos) return reading * factor;
  const int exponent = std::atoi(digits.c_str() + e + 1) + shift;
  digits = digits.substr(0, e) + "e" + std::to_string(exponent);
  double shifted = 0;
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), shifted);
  // Past the range of a double, the product says what the digits cannot.
  if (read.ec != std::errc()) return reading * factor;
  return shifted;
}

}  // namespace

std::optional<double> stored_value(ZamrelSensorKind sensor_type, const std::optional<std::string>& units,
                                   double reading) {
  if (!units || units->empty()) return reading;
  if (sensor_type == ZamrelSensorKind::voltage) {
    if (same_unit(units, "V")) return reading;
    if (same_unit(units, "mV")) return shift_decimal(reading, -3);
  } else {
    if (same_unit(units, "mA")) return reading;
    if (same_unit(units, "A")) return shift_decimal(reading, 3);
  }
  return std::nullopt;
}

bool unit_known(ZamrelSensorKind sensor_type, const std::optional<std::string>& units) {
  return stored_value(sensor_type, units, 0.0).has_value();
}

const char* stored_unit(ZamrelSensorKind sensor_type) {
  return sensor_type == ZamrelSensorKind::voltage ? "V" : "mA";
}
