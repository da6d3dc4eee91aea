#pragma once

#include <string>

// A note on the run at a run time: one the user typed, or a fixed English
// text for what the run went through (a board lost or found, a unit or
// resolution changed, the condition that ended it).
struct ZamrelMark {
  double time = 0;  // seconds since the start of the run
  std::string text;
};

// The fixed texts of what the link itself marks.
namespace zamrel_marks {
std::string lost(const std::string& uuid, const std::string& port);
std::string found(const std::string& uuid, const std::string& port);
std::string unit_set(const std::string& uuid, const std::string& sensor_type, const std::string& unit);
std::string resolution_set(const std::string& preset_command);
}  // namespace zamrel_marks
