/*
 * Translates kinds to protocol words and back; both directions must spell a word alike, or a
 * written name no longer parses.
 */
#include "sensors/zamrel_sensor_kind.h"

const char* sensor_kind_name(ZamrelSensorKind kind) {
  switch (kind) {
    case ZamrelSensorKind::voltage:
      return "Voltage";
    case ZamrelSensorKind::current:
      return "Current";
  }
  return "";
}

std::optional<ZamrelSensorKind> parse_sensor_kind(std::string_view word) {
  if (word == "Voltage") return ZamrelSensorKind::voltage;
  if (word == "Current") return ZamrelSensorKind::current;
  return std::nullopt;
}
