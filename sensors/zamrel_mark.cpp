/*
 * Builds the fixed mark texts by joining the arguments as given; only the resolution command is
 * cut down first.
 */
#include "sensors/zamrel_mark.h"

namespace zamrel_marks {

std::string lost(const std::string& uuid, const std::string& port) { return "Board " + uuid + " lost on " + port; }

std::string found(const std::string& uuid, const std::string& port) { return "Board " + uuid + " found on " + port; }

std::string unit_set(const std::string& uuid, const std::string& sensor_type, const std::string& unit) {
  return "Board " + uuid + " " + sensor_type + " unit set to " + unit;
}

std::string resolution_set(const std::string& preset_command) {
  // "RES:FAST!" names the preset FAST.
  std::string preset = preset_command;
  if (preset.rfind("RES:", 0) == 0) preset.erase(0, 4);
  // Each end is stripped on its own, so "FAST" stays FAST. "RES:" leaves nothing, and back() needs
  // a non-empty string.
  if (!preset.empty() && preset.back() == '!') preset.pop_back();
  return "Resolution set to " + preset;
}

}  // namespace zamrel_marks
