#pragma once

#include <optional>
#include <string_view>

// What a sensor channel measures. Inside the program a kind is this enum; it
// becomes the protocol's word only at the edges: the INIT and DATA lines, a
// record's id ("<UUID>_Voltage"), the journal and the CSV, the MQTT topics
// and status, and the log lines.
enum class ZamrelSensorKind { voltage, current };

// The protocol's word for `kind`: "Voltage" or "Current".
const char* sensor_kind_name(ZamrelSensorKind kind);
// The kind a protocol word names, matched exactly as boards write it; none
// for a word of another kind ("Temperature"), which the link skips.
std::optional<ZamrelSensorKind> parse_sensor_kind(std::string_view word);
