/*
 * Turns stop conditions into entries of the settings and back, and checks their values.
 * conditions_from_settings() reads each entry by itself and skips one that fails at any step,
 * while put_conditions() writes the same members from the structs. Both directions rest on
 * condition_kind_name() and on the pair clock_text() and parse_clock_minutes(), so a change to the
 * form of one side needs the same change on the other.
 */
#include "app/zamrel_condition_settings.h"

#include <cmath>
#include <cstdio>

namespace {

using Kind = ZamrelStopCondition::Kind;
constexpr const char* kMember = "stop_conditions";
constexpr std::size_t kMostSamples = 1000000;
constexpr std::size_t kLongestBoard = 64;

}  // namespace

// parse_condition_kind() searches this list, so a kind left out of it could be written to the file
// but not read back.
std::array<Kind, 7> condition_kinds() {
  return {Kind::duration, Kind::clock, Kind::voltage_below, Kind::voltage_above, Kind::current_below, Kind::charge,
          Kind::energy};
}

// These names are stored in the file: once one is changed, entries saved under the old name are
// skipped.
const char* condition_kind_name(Kind kind) {
  switch (kind) {
    case Kind::duration:
      return "duration";
    case Kind::clock:
      return "clock";
    case Kind::voltage_below:
      return "voltage_below";
    case Kind::voltage_above:
      return "voltage_above";
    case Kind::current_below:
      return "current_below";
    case Kind::charge:
      return "charge";
    case Kind::energy:
      return "energy";
  }
  return "duration";
}

std::optional<Kind> parse_condition_kind(const std::string& name) {
  for (const Kind kind : condition_kinds()) {
    if (name == condition_kind_name(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<int> parse_clock_minutes(const std::string& text) {
  // "H:MM" or "HH:MM", digits only.
  const std::size_t colon = text.find(':');
  // Exactly two characters must follow the colon. "7:05" has its colon at 1 and size 4, and gives
  // 7 * 60 + 5 = 425; "7:5" is refused. The fixed length also keeps the sums below far from
  // overflow.
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return std::nullopt;
  int hour = 0, minute = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (k == colon) continue;
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    int& part = k < colon ? hour : minute;
    part = part * 10 + (text[k] - '0');
  }
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

std::string clock_text(int minutes) {
  char text[8];
  // The remainders keep both parts to two digits for the 8-byte buffer: 425 gives "07:05".
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return text;
}

bool condition_valid(const ZamrelStopCondition& c) {
  if (c.samples < 1 || c.samples > kMostSamples || c.board.size() > kLongestBoard) return false;
  // A clock condition does not use its level, so it is answered before the level is looked at.
  if (c.kind == Kind::clock) return c.clock_minutes >= 0 && c.clock_minutes < 24 * 60;
  // The voltage kinds need this most, as the default case below accepts any level; an infinite one
  // would also pass the tests against 0.
  if (!std::isfinite(c.level)) return false;
  switch (c.kind) {
    case Kind::duration:
    case Kind::charge:
    case Kind::energy:
      return c.level > 0;
    case Kind::current_below:
      return c.level >= 0;
    default:
      return true;
  }
}

std::vector<ZamrelStopCondition> conditions_from_settings(const Settings& settings) {
  std::vector<ZamrelStopCondition> out;
  if (!settings.is_object() || !settings.contains(kMember) || !settings[kMember].is_array()) return out;
  for (const Settings& entry : settings[kMember]) {
    if (!entry.is_object() || !entry.contains("kind") || !entry["kind"].is_string()) continue;
    const std::optional<Kind> kind = parse_condition_kind(entry["kind"].get<std::string>());
    if (!kind) continue;
    ZamrelStopCondition c;
    c.kind = *kind;
    if (c.kind == Kind::clock) {
      if (!entry.contains("clock") || !entry["clock"].is_string()) continue;
      const std::optional<int> minutes = parse_clock_minutes(entry["clock"].get<std::string>());
      if (!minutes) continue;
      c.clock_minutes = *minutes;
    } else {
      if (!entry.contains("level") || !entry["level"].is_number()) continue;
      c.level = entry["level"].get<double>();
    }
    // A member that is absent keeps the struct's default, but one of the wrong type drops the
    // whole entry.
    if (entry.contains("samples")) {
      if (!entry["samples"].is_number_unsigned()) continue;
      const auto samples = entry["samples"].get<std::uint64_t>();
      // The range is checked on 64 bits, before the cast to size_t, which can be narrower.
      if (samples < 1 || samples > kMostSamples) continue;
      c.samples = static_cast<std::size_t>(samples);
    }
    if (entry.contains("board")) {
      if (!entry["board"].is_string()) continue;
      c.board = entry["board"].get<std::string>();
    }
    if (entry.contains("warn_only")) {
      if (!entry["warn_only"].is_boolean()) continue;
      c.warn_only = entry["warn_only"].get<bool>();
    }
    // The types are right by now; this catches values such as a duration of 0.
    if (condition_valid(c)) out.push_back(c);
  }
  return out;
}

void put_conditions(Settings& settings, const std::vector<ZamrelStopCondition>& conditions) {
  Settings list = Settings::array();
  for (const ZamrelStopCondition& c : conditions) {
    Settings entry = Settings::object();
    entry["kind"] = condition_kind_name(c.kind);
    if (c.kind == Kind::clock) {
      entry["clock"] = clock_text(c.clock_minutes);
    } else {
      entry["level"] = c.level;
    }
    entry["samples"] = c.samples;
    entry["board"] = c.board;
    entry["warn_only"] = c.warn_only;
    list.push_back(entry);
  }
  // Replaces the whole list, so an empty vector clears the stored conditions.
  settings[kMember] = list;
}

const char* condition_kind_text_key(Kind kind) {
  switch (kind) {
    case Kind::duration:
      return "cond_duration";
    case Kind::clock:
      return "cond_clock";
    case Kind::voltage_below:
      return "cond_voltage_below";
    case Kind::voltage_above:
      return "cond_voltage_above";
    case Kind::current_below:
      return "cond_current_below";
    case Kind::charge:
      return "cond_charge";
    case Kind::energy:
      return "cond_energy";
  }
  return "cond_duration";
}
