#pragma once

#include <optional>
#include <string>

#include "sensors/zamrel_sensor_kind.h"

// The sample histories hold volts and milliamperes whatever unit a board
// reports in: the graph, the table, the captured points and the workbooks
// label their numbers V and mA, and files read later rely on that. A reading
// of `sensor_type` in `units` (the unit the board reports it in now) becomes
// the number stored: millivolts are divided by 1000, amperes multiplied by
// 1000. A missing or unknown unit is taken as the stored one, as the unit
// labels show it.
double stored_value(ZamrelSensorKind sensor_type, const std::optional<std::string>& units, double reading);

// The unit of the numbers stored for `sensor_type`: "V" for a Voltage sensor,
// "mA" for a Current sensor.
const char* stored_unit(ZamrelSensorKind sensor_type);
