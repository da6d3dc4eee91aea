#pragma once

#include <optional>
#include <string>

#include "sensors/zamrel_sensor_kind.h"

// The sample histories hold volts and milliamperes whatever unit a board
// reports in: the graph, the table, the captured points and the workbooks
// label their numbers V and mA, and files read later rely on that. A reading
// of `sensor_type` in `units` (the unit the board reports it in now) becomes
// the number stored: millivolts are divided by 1000, amperes multiplied by
// 1000. A Voltage sensor's unit is V or mV, a Current sensor's A or mA, in
// either case ("UNIT:MV!" writes it so); none, or an empty one, is the stored
// unit. Any other unit is unknown: its readings cannot be stored under V or
// mA without being wrong, so there is no number for them.
std::optional<double> stored_value(ZamrelSensorKind sensor_type, const std::optional<std::string>& units,
                                   double reading);
// Whether readings of `sensor_type` in `units` have a stored number.
bool unit_known(ZamrelSensorKind sensor_type, const std::optional<std::string>& units);

// The unit of the numbers stored for `sensor_type`: "V" for a Voltage sensor,
// "mA" for a Current sensor.
const char* stored_unit(ZamrelSensorKind sensor_type);
