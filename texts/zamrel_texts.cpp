/*
 * Holds the program's texts in English and Hebrew and looks them up by key in the current
 * language. The tables are built once at start-up and stay constant; what changes is the global
 * language code, which each lookup reads anew. A lookup hands out a copy in logical order, and for
 * Hebrew the bidi variant passes it through FriBidi to get the order in which it is drawn from
 * left to right. Placeholders such as {0} stay in the looked-up text until a caller fills them.
 * Nothing here locks the language, so it must not be changed while another thread looks up a text.
 */
#include "texts/zamrel_texts.h"

#include <fribidi.h>

namespace {

// A key added here must be added to the Hebrew table too: a lookup searches the current language's
// table alone and does not fall back to English for a single missing key. The literals must reach
// the program as UTF-8, since reorder_visual decodes them as such.
TextTable english_table() {
  // The numbers in braces belong to the callers that fill them: a text may use them in another
  // order, but renumbering one puts the wrong value in its place. format_text below fills {0} and
  // leaves {1} and higher as they are.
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
      {"run_totals", "Totals: elapsed {0}, charge {1}, energy {2}"},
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
      {"cancel", "Cancel"},
      {"settings_not_saved", "The settings could not be saved: {0}"},
      {"source_reading", "Source:"},
      {"stretch", "Stretch"},
      {"stretch_duration", "duration"},
      {"stretch_voltage", "Voltage"},
      {"stretch_current", "Current"},
      {"stretch_samples", "samples"},
      {"stretch_mean", "mean"},
      {"stretch_min", "min"},
      {"stretch_max", "max"},
      {"stretch_p2p", "p-p"},
      {"stretch_sigma", "σ"},
      {"stretch_charge", "Charge"},
      {"stretch_energy", "Energy"},
      {"stretch_power", "Mean power"},
      {"out_of_range", "out of range"},
      {"off_scale", "Off the scale: values beyond ±{0}"},
      {"unit_unknown", "unit unknown"},
      {"board", "Board:"},
      {"board_name", "Name:"},
      {"boards_drawn", "Boards drawn:"},
      {"x_axis", "Horizontal axis:"},
      {"charge_mah", "Charge (mAh)"},
      {"energy_mwh", "Energy (mWh)"},
      {"vi_charge_title", "Voltage & Current vs Charge"},
      {"vi_energy_title", "Voltage & Current vs Energy"},
      {"open_run", "📂 Open Run"},
      {"open_run_title", "Open Run"},
      {"run_files", "Runs (*.zrun *.csv)"},
      {"all_files", "All files (*)"},
      {"opening_run", "Reading the run"},
      {"open_run_error", "Cannot open {0}:\n{1}"},
      {"run_opened", "Run opened: {0} ({1} boards, {2} samples)"},
      {"run_cut_short", "The run in {0} did not end cleanly (cut short by a crash or a power cut): it is shown up to its last whole record"},
      {"run_open_cancelled", "Opening the run was cancelled: {0}"},
      {"window_title_file", "{0} — {1}"},
      {"compare", "Compare…"},
      {"compare_title", "Compare with a run"},
      {"clear_comparison", "Clear comparison"},
      {"comparing", "Compared with: {0}"},
      {"comparison_cleared", "Comparison cleared"},
      {"run_being_recorded", "The run in {0} is still being recorded: it is shown as far as it reached the disk"},
      {"run_totals_from_file", "The run's totals are those its file recorded at its end"},
      {"run_totals_counted", "The run's file holds no totals: they are counted from its samples, up to its last"},
      {"conditions", "⏱ Until…"},
      {"conditions_title", "Stop Conditions"},
      {"cond_duration", "After (s)"},
      {"cond_clock", "At clock time (HH:MM)"},
      {"cond_voltage_below", "Voltage below (V)"},
      {"cond_voltage_above", "Voltage above (V)"},
      {"cond_current_below", "Current below (mA)"},
      {"cond_charge", "Charge reaches (mAh)"},
      {"cond_energy", "Energy reaches (mWh)"},
      {"cond_samples", "Samples:"},
      {"cond_any_board", "Any board"},
      {"cond_warn_only", "Warn only"},
      {"cond_add", "Add"},
      {"cond_remove", "Remove"},
      {"cond_left", "{0} left"},
      {"cond_bad_level", "The condition's level is not valid: {0}"},
      {"step_line", "Step at {0}, {1}: I {2}, V {3}, R = {4}"},
      {"steps_heading", "Load steps of the run: {0}"},
      {"lost_since", "since {0} s"},
      {"mark", "📌 Mark"},
      {"mark_note", "Note"},
      {"mark_made", "📌 Mark at {0}"},
      {"export_stretch_question", "A stretch is marked ({0}). Write only the stretch, or the whole run?"},
      {"export_stretch_only", "Only the stretch"},
      {"export_whole_run", "The whole run"},
  };
}

// Has the same keys as the English table, with the texts in logical order, the order in which they
// are typed and read. They must not be reversed by hand to look right in an editor, because
// reorder_visual would then turn them round a second time.
TextTable hebrew_table() {
  // The order of the placeholders may differ from the English: "window_title_file" is "{1} — {0}"
  // here and "{0} — {1}" there, with each number still standing for the same value. The file
  // patterns in "run_files" and "all_files" are no words to translate and stay the same in both
  // tables.
  return {
      {"app_title", "אפליקציית מדידת מתח/זרם"},
      {"scan", "🔍 סרוק חיישנים"},
      {"start", "▶ התחל"},
      {"stop", "⏹ עצור"},
      {"status", "סטטוס:"},
      {"disconnected", "● מנותק"},
      {"mode", "מצב:"},
      {"monitor", "ניטור"},
      {"button", "כפתור"},
      {"export_excel", "📊 ייצא לאקסל"},
      {"save_graph", "📷 שמור גרף"},
      {"settings", "⚙ הגדרות"},
      {"live_values", "ערכים חיים"},
      {"voltage", "מתח:"},
      {"current", "זרם:"},
      {"resolution", "רזולוציה:"},
      {"fast", "מהיר (25Hz)"},
      {"balanced", "מאוזן (1.2Hz)"},
      {"best", "מיטבי (6s)"},
      {"extreme", "קיצוני (13s)"},
      {"graph", "גרף"},
      {"data_table", "טבלת נתונים"},
      {"time_s", "זמן (שניות)"},
      {"voltage_v", "מתח (V)"},
      {"current_ma", "זרם (mA)"},
      {"log", "יומן"},
      {"data_started", "איסוף נתונים התחיל"},
      {"data_stopped", "איסוף נתונים הופסק"},
      {"run_totals", "סיכום: זמן שחלף {0}, מטען {1}, אנרגיה {2}"},
      {"no_sensors_warning", "אנא סרוק חיישנים קודם."},
      {"points_cleared", "כל הנקודות נמחקו"},
      {"sensors_ready", "חיישנים מוכנים למדידה"},
      {"export_complete", "נתונים יוצאו אל:"},
      {"graph_saved", "גרף נשמר אל:"},
      {"settings_title", "הגדרות"},
      {"language", "שפה:"},
      {"check_updates", "בדוק עדכונים"},
      {"close", "סגור"},
      {"update_available", "עדכון זמין"},
      {"new_version", "גרסה חדשה זמינה: {0}"},
      {"current_version", "גרסה נוכחית: {0}"},
      {"whats_new", "מה חדש:"},
      {"download_update", "הורד עדכון"},
      {"later", "אחר כך"},
      {"up_to_date", "אתה מריץ את הגרסה האחרונה ({0})."},
      {"connection_error", "לא ניתן להתחבר לשרת העדכונים.\nאנא בדוק את חיבור האינטרנט."},
      {"vi_title", "מתח וזרם לאורך זמן"},
      {"vi_char_title", "מאפיין V/I (מצב כפתור)"},
      {"no_sensors_title", "אין חיישנים"},
      {"export_complete_title", "הייצוא הושלם"},
      {"export_error_title", "שגיאת ייצוא"},
      {"export_error_msg", "שגיאה בייצוא: {0}"},
      {"success", "הצלחה"},
      {"error", "שגיאה"},
      {"save_graph_error", "שגיאה בשמירת גרף: {0}"},
      {"export_to_excel_title", "ייצא לאקסל"},
      {"save_graph_title", "שמור גרף"},
      {"version_label", "גרסה: {0}"},
      {"update_error_title", "שגיאת עדכון"},
      {"update_error_version", "לא ניתן לקבוע את הגרסה האחרונה."},
      {"update_failed", "בדיקת עדכונים נכשלה: {0}"},
      {"mode_changed", "המצב שונה ל: {0}"},
      {"sensor_units", "יחידות חיישן"},
      {"voltage_label", "מתח:"},
      {"current_label", "זרם:"},
      {"swap_axes", "החלף צירים"},
      {"linear_fit", "התאמה לינארית"},
      {"cancel", "ביטול"},
      {"settings_not_saved", "לא ניתן לשמור את ההגדרות: {0}"},
      {"source_reading", "מקור:"},
      {"stretch", "קטע"},
      {"stretch_duration", "משך"},
      {"stretch_voltage", "מתח"},
      {"stretch_current", "זרם"},
      {"stretch_samples", "דגימות"},
      {"stretch_mean", "ממוצע"},
      {"stretch_min", "מינימום"},
      {"stretch_max", "מקסימום"},
      {"stretch_p2p", "שיא לשיא"},
      {"stretch_sigma", "סטיית תקן"},
      {"stretch_charge", "מטען"},
      {"stretch_energy", "אנרגיה"},
      {"stretch_power", "הספק ממוצע"},
      {"out_of_range", "מחוץ לטווח"},
      {"off_scale", "מחוץ לתחום הצירים: ערכים מעבר ל-±{0}"},
      {"unit_unknown", "יחידה לא ידועה"},
      {"board", "לוח:"},
      {"board_name", "שם:"},
      {"boards_drawn", "לוחות בגרף:"},
      {"x_axis", "ציר אופקי:"},
      {"charge_mah", "מטען (mAh)"},
      {"energy_mwh", "אנרגיה (mWh)"},
      {"vi_charge_title", "מתח וזרם לפי מטען"},
      {"vi_energy_title", "מתח וזרם לפי אנרגיה"},
      {"open_run", "📂 פתח ריצה"},
      {"open_run_title", "פתח ריצה"},
      {"run_files", "ריצות (*.zrun *.csv)"},
      {"all_files", "כל הקבצים (*)"},
      {"opening_run", "קורא את הריצה"},
      {"open_run_error", "לא ניתן לפתוח את {0}:\n{1}"},
      {"run_opened", "ריצה נפתחה: {0} ({1} לוחות, {2} דגימות)"},
      {"run_cut_short", "הריצה ב-{0} לא הסתיימה כסדרה (נקטעה בקריסה או בהפסקת חשמל): היא מוצגת עד הרשומה השלמה האחרונה שלה"},
      {"run_open_cancelled", "פתיחת הריצה בוטלה: {0}"},
      {"window_title_file", "{1} — {0}"},
      {"compare", "השווה…"},
      {"compare_title", "השווה לריצה"},
      {"clear_comparison", "נקה השוואה"},
      {"comparing", "מושווה לריצה: {0}"},
      {"comparison_cleared", "ההשוואה נוקתה"},
      {"run_being_recorded", "הריצה ב-{0} עדיין מוקלטת: היא מוצגת עד כמה שהגיעה לדיסק"},
      {"run_totals_from_file", "הסיכומים של הריצה הם אלה שהקובץ שלה רשם בסופה"},
      {"run_totals_counted", "בקובץ הריצה אין סיכומים: הם חושבו מהדגימות שלה, עד האחרונה"},
      {"conditions", "⏱ עד…"},
      {"conditions_title", "תנאי עצירה"},
      {"cond_duration", "לאחר (שניות)"},
      {"cond_clock", "בשעה (HH:MM)"},
      {"cond_voltage_below", "מתח מתחת ל- (V)"},
      {"cond_voltage_above", "מתח מעל (V)"},
      {"cond_current_below", "זרם מתחת ל- (mA)"},
      {"cond_charge", "מטען מגיע ל- (mAh)"},
      {"cond_energy", "אנרגיה מגיעה ל- (mWh)"},
      {"cond_samples", "דגימות:"},
      {"cond_any_board", "כל לוח"},
      {"cond_warn_only", "אזהרה בלבד"},
      {"cond_add", "הוסף"},
      {"cond_remove", "הסר"},
      {"cond_left", "נותרו {0}"},
      {"cond_bad_level", "ערך התנאי אינו תקין: {0}"},
      {"step_line", "קפיצת עומס: ב־{0}, {1}, זרם {2}, מתח {3}, R = {4}"},
      {"steps_heading", "קפיצות העומס בריצה: {0}"},
      {"lost_since", "מאז {0} ש׳"},
      {"mark", "📌 סמן"},
      {"mark_note", "הערה"},
      {"mark_made", "📌 סימון ב-{0}"},
      {"export_stretch_question", "מסומן קטע ({0}). לכתוב רק את הקטע, או את כל הריצה?"},
      {"export_stretch_only", "רק הקטע"},
      {"export_whole_run", "כל הריצה"},
  };
}

// Searches from the front and compares whole keys, case included, so the first entry with the key
// wins. The result points into the table and not to a copy: it is good for as long as the table
// is, which for the constant tables in TRANSLATIONS means the whole run of the program.
const std::string* find_text(const TextTable& table, const std::string& key) {
  for (const auto& entry : table) {
    if (entry.first == key) return &entry.second;
  }
  // Null tells an absent key from a key whose text is empty; get_text relies on the difference.
  return nullptr;
}

}  // namespace

// The codes here are the ones set_language accepts, so a new language becomes selectable by being
// added. The "en" entry must stay, because get_text uses it without checking when the current code
// has no table. The map is filled during static initialisation, so static objects in other source
// files must not look up texts in their constructors: the order between source files is not fixed.
const std::map<std::string, TextTable> TRANSLATIONS = {{"en", english_table()}, {"he", hebrew_table()}};

// Starts with a code that has a table, so lookups work before any settings are read.
std::string current_language = "en";

// Worked out once, before main runs; get_text_bidi reads this variable and does not ask the
// library again.
bool HAS_BIDI = detect_bidi();

void set_language(const std::string& lang) {
  // An unknown code, such as "fr" or an empty string, changes nothing and is not reported, so a
  // settings file with a strange language leaves the one already in force. The comparison is
  // exact: "HE" is unknown too. Texts handed out earlier are copies and keep their old language,
  // so whatever shows them has to ask again after a switch.
  if (TRANSLATIONS.count(lang)) current_language = lang;
}

std::string get_language() { return current_language; }

// The pointer is tested before its first character is read, so a null version string counts as no
// FriBidi.
bool detect_bidi() { return fribidi_version_info != nullptr && fribidi_version_info[0] != '\0'; }

std::string get_text(const std::string& key) {
  auto table = TRANSLATIONS.find(current_language);
  // set_language stores no code without a table; this covers a code put into the global variable
  // directly.
  if (table == TRANSLATIONS.end()) table = TRANSLATIONS.find("en");
  const std::string* text = find_text(table->second, key);
  // An unknown key comes back as itself, so a misspelt key shows up on the screen as the key's own
  // name instead of as a blank or a crash.
  return text ? *text : key;
}

// For places that draw characters strictly from left to right. Where the drawing code applies the
// bidi rules itself, get_text is the one to use, since text already reordered would be turned
// round again.
std::string get_text_bidi(const std::string& key) {
  std::string text = get_text(key);
  // The test names Hebrew outright, so another language written from right to left would have to
  // be added here as well as to TRANSLATIONS.
  if (current_language == "he" && HAS_BIDI) return reorder_visual(text);
  return text;
}

// Goes from UTF-8 to code points, reorders those, and goes back, because reversing bytes would
// tear characters apart. In the Hebrew "current_ma", the Hebrew word comes out reversed and at the
// end, while "mA" keeps its letter order and moves to the front.
std::string reorder_visual(const std::string& logical) {
  if (logical.empty()) return logical;
  const auto length = static_cast<FriBidiStrIndex>(logical.size());
  // A code point takes at least one byte of UTF-8, so the byte count is always room enough: three
  // Hebrew letters are six bytes but fill three places.
  std::vector<FriBidiChar> in(logical.size() + 1);
  FriBidiStrIndex count = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, logical.data(), length, in.data());
  std::vector<FriBidiChar> out(static_cast<std::size_t>(count) + 1);
  // Each text takes its direction from its first strong character, so a
  // text that begins with Latin letters ("V/I ...") reads left to right.
  FriBidiParType base = FRIBIDI_PAR_ON;
  // The null arguments are the position maps and embedding levels, which are not needed here. The
  // function returns zero when it fails, and the text is then shown in its logical order rather
  // than not at all.
  if (!fribidi_log2vis(in.data(), count, &base, out.data(), nullptr, nullptr, nullptr)) return logical;
  // UTF-8 needs at most four bytes for a code point, and the one byte more is for the terminating
  // zero that FriBidi writes.
  std::string visual(static_cast<std::size_t>(count) * 4 + 1, '\0');
  FriBidiStrIndex bytes = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, out.data(), count, visual.data());
  // Cuts off the unused room: three Hebrew letters get 13 bytes and use 6. Without this the string
  // would carry zero bytes at its end.
  visual.resize(static_cast<std::size_t>(bytes));
  return visual;
}

// Works on its own copy of the text, so the caller's string stays as it was. The value goes in
// exactly as given: if the text has already been through reorder_visual, the value is not
// reordered with it.
std::string format_text(std::string text, const std::string& value) {
  const std::string marker = "{0}";
  // The search goes on behind the inserted value, so a value that itself contains "{0}" is left
  // alone; searching from the same place again would find it for ever. With "Version: {0}" and
  // "2", the marker is found at 9 and the next search starts at 10, the end of the new text, and
  // finds nothing.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}
