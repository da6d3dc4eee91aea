#include "sensors/zamrel_stored_units.h"

#include <algorithm>
#include <cctype>

namespace {

bool same_unit(const std::optional<std::string>& units, const char* unit) {
  if (!units) return false;
  const std::string wanted(unit);
  // Boards and the unit command write the unit in either case ("UNIT:MV!").
  return std::equal(units->begin(), units->end(), wanted.begin(), wanted.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

double stored_value(const std::string& sensor_type, const std::optional<std::string>& units, double reading) {
  if (sensor_type == "Voltage" && same_unit(units, "mV")) return reading / 1000.0;
  if (sensor_type == "Current" && same_unit(units, "A")) return reading * 1000.0;
  return reading;
}
