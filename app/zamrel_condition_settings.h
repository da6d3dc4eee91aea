#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_stop_conditions.h"
#include "texts/zamrel_settings.h"

// The stop conditions the window keeps for the next run, as the settings
// file's member "stop_conditions": an array of objects such as
// {"kind": "voltage_below", "level": 3.3, "samples": 5, "board": "",
// "warn_only": false}, the clock kind with "clock": "HH:MM" instead of a
// level. The file may hold anything: an entry that is not such an object,
// of an unknown kind, or whose numbers are out of range or not numbers is
// left out, and the others are kept.
std::vector<ZamrelStopCondition> conditions_from_settings(const Settings& settings);
// Sets the member to `conditions`, every other member kept as it was.
void put_conditions(Settings& settings, const std::vector<ZamrelStopCondition>& conditions);

// The kind's name in the file ("duration", "clock", "voltage_below", ...).
const char* condition_kind_name(ZamrelStopCondition::Kind kind);
std::optional<ZamrelStopCondition::Kind> parse_condition_kind(const std::string& name);
// The key of the kind's text in the window ("cond_duration", ...).
const char* condition_kind_text_key(ZamrelStopCondition::Kind kind);
// Every kind, in the order the window offers them.
std::array<ZamrelStopCondition::Kind, 7> condition_kinds();

// Whether a condition's numbers are ones it can hold with: a finite level
// (above 0 for the duration, the charge and the energy, at least 0 for the
// current), a clock time of the day, 1 to 1,000,000 samples, and a board
// UUID of at most 64 characters.
bool condition_valid(const ZamrelStopCondition& condition);

// "HH:MM" as minutes after midnight; none unless the hour is 0 to 23 and
// the minute 0 to 59.
std::optional<int> parse_clock_minutes(const std::string& text);
std::string clock_text(int minutes);
