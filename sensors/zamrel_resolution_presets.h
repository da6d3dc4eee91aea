#pragma once

#include <cctype>
#include <string>
#include <string_view>

// The boards' resolution presets: the name the window's buttons and the
// recorder's --resolution use, the board command, and the rate the log line
// names.
struct ZamrelResolutionPreset {
  std::string_view name;
  std::string_view command;
  std::string_view rate;
};

inline constexpr ZamrelResolutionPreset kResolutionPresets[] = {
    {"fast", "RES:FAST!", "25Hz"},
    {"balanced", "RES:BALANCED!", "1.2Hz"},
    {"best", "RES:BEST!", "6s/sample"},
    {"extreme", "RES:EXTREME!", "13s/sample"},
};

// The preset of that name, or null.
inline const ZamrelResolutionPreset* find_resolution_preset(std::string_view name) {
  for (const ZamrelResolutionPreset& preset : kResolutionPresets) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

// "Resolution set to FAST (25Hz)", the same English words in every language;
// a name of no preset is named with an empty rate.
inline std::string resolution_set_line(std::string_view name) {
  std::string line = "Resolution set to ";
  for (char c : name) line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const ZamrelResolutionPreset* preset = find_resolution_preset(name);
  line += " (";
  if (preset) line += preset->rate;
  return line + ")";
}
