#include "texts/zamrel_texts.h"

#include <fribidi.h>

namespace {

TextTable english_table() {
  return {
      {"app_title", "Zamrel Measurement App"},
      {"scan", "🔍 Scan for sensors"},
      {"start", "▶ Start"},
      {"stop", "⏹ Stop"},
      {"status", "Status:"},
      {"disconnected", "● Disconnected"},
      {"mode", "Mode:"},
      {"monitor", "Monitor"},
      {"button", "Button"},
      {"export_excel", "📊 Export Excel"},
      {"save_graph", "📷 Save Graph"},
      {"settings", "⚙ Settings"},
      {"live_values", "Live Values"},
      {"voltage", "Voltage:"},
      {"current", "Current:"},
      {"resolution", "Resolution:"},
      {"fast", "Fast (25Hz)"},
      {"balanced", "Balanced (1.2Hz)"},
      {"best", "Best (6s)"},
      {"extreme", "Extreme (13s)"},
      {"graph", "Graph"},
      {"data_table", "Data Table"},
      {"time_s", "Time (s)"},
      {"voltage_v", "Voltage (V)"},
      {"current_ma", "Current (mA)"},
      {"log", "Log"},
      {"data_started", "Data collection started"},
      {"data_stopped", "Data collection stopped"},
      {"no_sensors_warning", "Please scan for sensors first."},
      {"points_cleared", "All points cleared"},
      {"sensors_ready", "Sensors ready for measurement"},
      {"export_complete", "Data exported to:"},
      {"graph_saved", "Graph saved to:"},
      {"settings_title", "Settings"},
      {"language", "Language:"},
      {"check_updates", "Check for Updates"},
      {"close", "Close"},
      {"update_available", "Update Available"},
      {"new_version", "New Version Available: {0}"},
      {"current_version", "Current Version: {0}"},
      {"whats_new", "What's New:"},
      {"download_update", "Download Update"},
      {"later", "Later"},
      {"up_to_date", "You are running the latest version ({0})."},
      {"connection_error", "Could not connect to update server.\nPlease check your internet connection."},
      {"vi_title", "Voltage & Current vs Time"},
      {"vi_char_title", "V/I Characteristic (Button Mode)"},
      {"no_sensors_title", "No Sensors"},
      {"export_complete_title", "Export Complete"},
      {"export_error_title", "Export Error"},
      {"export_error_msg", "Error exporting: {0}"},
      {"success", "Success"},
      {"error", "Error"},
      {"save_graph_error", "Error saving graph: {0}"},
      {"export_to_excel_title", "Export to Excel"},
      {"save_graph_title", "Save Graph"},
      {"version_label", "Version: {0}"},
      {"update_error_title", "Update Error"},
      {"update_error_version", "Could not determine latest version."},
      {"update_failed", "Failed to check for updates: {0}"},
      {"mode_changed", "Mode changed to: {0}"},
      {"sensor_units", "Sensor Units"},
      {"voltage_label", "Voltage:"},
      {"current_label", "Current:"},
      {"swap_axes", "Swap Axes"},
      {"linear_fit", "Linear Fit"},
  };
}

const std::string* find_text(const TextTable& table, const std::string& key) {
  for (const auto& entry : table) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

}  // namespace

const std::map<std::string, TextTable> TRANSLATIONS = {{"en", english_table()}};

std::string current_language = "en";

bool HAS_BIDI = detect_bidi();

bool detect_bidi() { return fribidi_version_info != nullptr && fribidi_version_info[0] != '\0'; }

std::string get_text(const std::string& key) {
  auto table = TRANSLATIONS.find(current_language);
  if (table == TRANSLATIONS.end()) table = TRANSLATIONS.find("en");
  const std::string* text = find_text(table->second, key);
  return text ? *text : key;
}

std::string get_text_bidi(const std::string& key) {
  std::string text = get_text(key);
  if (current_language == "he" && HAS_BIDI) return reorder_visual(text);
  return text;
}

std::string reorder_visual(const std::string& logical) {
  if (logical.empty()) return logical;
  const auto length = static_cast<FriBidiStrIndex>(logical.size());
  std::vector<FriBidiChar> in(logical.size() + 1);
  FriBidiStrIndex count = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, logical.data(), length, in.data());
  std::vector<FriBidiChar> out(static_cast<std::size_t>(count) + 1);
  FriBidiParType base = FRIBIDI_PAR_RTL;
  if (!fribidi_log2vis(in.data(), count, &base, out.data(), nullptr, nullptr, nullptr)) return logical;
  std::string visual(static_cast<std::size_t>(count) * 4 + 1, '\0');
  FriBidiStrIndex bytes = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, out.data(), count, visual.data());
  visual.resize(static_cast<std::size_t>(bytes));
  return visual;
}

std::string format_text(std::string text, const std::string& value) {
  const std::string marker = "{0}";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}
