/*
 * Checks the two language tables, the lookups on them, the switch of language, and the reordering
 * of Hebrew into the order it is drawn in. `get_text` reads the table of the global
 * `current_language` and gives logical order; `get_text_bidi` also reorders Hebrew while the
 * global `HAS_BIDI` is set. Tests assign both globals directly, so the fixture restores them after
 * each one. The last test covers fixed-point number texts and needs neither global.
 */
#include <gtest/gtest.h>

#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"

namespace {

class Texts : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so a changed language or flag cannot leak
  // into the next test. The flag is detected again and not simply set to true.
  void TearDown() override {
    current_language = "en";
    HAS_BIDI = detect_bidi();
  }
};

// Repeats the whole English table, so a change to a key, a text or the order has to be made here
// as well.
TEST_F(Texts, EnglishTableHoldsEveryTextInOrder) {
  // Two rules are easy to break in this list. Keys may share a text, as `voltage` and
  // `voltage_label` do, so a text does not identify its key. And `condition_stop` starts at {1}
  // because it keeps the numbering of `condition_stop_board`, where {0} is the board; the same
  // holds for the `condition_warn` pair. Renumbering one of them would shift the texts for a
  // caller that passes both the same arguments.
  const TextTable expected = {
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
      {"condition_after", "after {0}"},
      {"condition_at_clock", "at {0}"},
      {"condition_voltage_below", "voltage below {0} for {1}"},
      {"condition_voltage_above", "voltage above {0} for {1}"},
      {"condition_current_below", "current below {0} for {1}"},
      {"condition_charge", "charge reaching {0}"},
      {"condition_energy", "energy reaching {0}"},
      {"condition_samples", "{0} samples"},
      {"condition_one_sample", "{0} sample"},
      {"condition_figures", "{0} at {1}, {2}"},
      {"condition_figures_charge", "{0} at {1}"},
      {"condition_figures_time", "at {0}"},
      {"condition_stop_board", "Stop condition met on board {0}: {1} ({2}); the run stops"},
      {"condition_stop", "Stop condition met: {1} ({2}); the run stops"},
      {"condition_warn_board", "Condition met on board {0}: {1} ({2}); the run goes on"},
      {"condition_warn", "Condition met: {1} ({2}); the run goes on"},
      {"condition_suspended", "Board {0} was lost at {1}: its stop conditions are suspended until it is back"},
      {"condition_resumed", "Board {0} is back at {1}: its stop conditions apply again"},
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
  // Guards the list itself: an entry removed both here and from the table would still compare
  // equal below, but the count would be off.
  ASSERT_EQ(expected.size(), 155u);
  // Compares keys, texts and order in one go, since the table is a sequence of pairs and not a
  // map.
  EXPECT_EQ(TRANSLATIONS.at("en"), expected);
  // Goes through the lookup, which the comparison of the tables does not touch. A key listed twice
  // with different texts would fail here, as `get_text` can return only one of them.
  for (const auto& [key, text] : expected) EXPECT_EQ(get_text(key), text) << key;
  EXPECT_EQ(format_text(get_text("new_version"), "1.2.0"), "New Version Available: 1.2.0");
}

TEST_F(Texts, MissingKeyGivesTheKeyInEveryLanguage) {
  EXPECT_EQ(get_text("no_such_key"), "no_such_key");
  // Assigned directly because `set_language` takes only "he" and "en" and would leave the language
  // as it was. The fall-back is for the whole table: a known key gives English, an unknown one
  // still gives the key itself.
  current_language = "xx";  // a language without a table reads English
  EXPECT_EQ(get_text("scan"), "🔍 Scan for sensors");
  EXPECT_EQ(get_text("no_such_key"), "no_such_key");
}

TEST_F(Texts, BidiLookupChangesOnlyHebrewWithTheReordering) {
  // The checks on reordering mean something only if it was detected, so this comes first.
  EXPECT_TRUE(HAS_BIDI);
  // English passes through unchanged even with the reordering on.
  EXPECT_EQ(get_text_bidi("vi_title"), get_text("vi_title"));
  // Reordering proper: a right-to-left run comes out reversed, digits kept.
  EXPECT_EQ(reorder_visual("\u05d0\u05d1\u05d2 12"), "12 \u05d2\u05d1\u05d0");
  // With the flag off, Hebrew too comes back in logical order, the same as from `get_text`.
  HAS_BIDI = false;
  current_language = "he";
  EXPECT_EQ(get_text_bidi("time_s"), get_text("time_s"));
}

TEST_F(Texts, HebrewTableHoldsEveryEnglishKeyInTheSameOrder) {
  const TextTable& en = TRANSLATIONS.at("en");
  const TextTable& he = TRANSLATIONS.at("he");
  ASSERT_EQ(TRANSLATIONS.size(), 2u);
  // An ASSERT and not an EXPECT, because the loop indexes both tables by the same i and would run
  // past the end of a shorter Hebrew one.
  ASSERT_EQ(he.size(), en.size());
  for (std::size_t i = 0; i < en.size(); ++i) {
    EXPECT_EQ(he[i].first, en[i].first);
    // Catches an entry left in English. It also means that a key whose English is a bare symbol,
    // such as `stretch_sigma`, needs a Hebrew text that differs from it.
    EXPECT_NE(he[i].second, en[i].second) << he[i].first;
    // The leading symbols are single code points, without a variation selector.
    EXPECT_EQ(he[i].second.find("\xef\xb8\x8f"), std::string::npos) << he[i].first;
  }
  // Samples of the Hebrew texts, in logical order as `get_text` gives them. Neighbouring literals
  // are joined into one string by the compiler, so the breaks between them are not part of the
  // text.
  current_language = "he";
  EXPECT_EQ(get_text("app_title"),
            "אפליקציית מדידת "
            "מתח/זרם");
  EXPECT_EQ(get_text("scan"), "🔍 סרוק חיישנים");
  EXPECT_EQ(get_text("connection_error"),
            "לא ניתן להתחבר לשרת "
            "העדכונים.\nאנא בדוק את "
            "חיבור האינטרנט.");
  // The placeholder is filled after the lookup, so the version stands inside the Hebrew sentence
  // in logical order.
  EXPECT_EQ(format_text(get_text("up_to_date"), "1.0.1"),
            "אתה מריץ את הגרסה "
            "האחרונה (1.0.1).");
  EXPECT_EQ(get_text("fast"), "מהיר (25Hz)");
  // No per-key fall-back to English in Hebrew either.
  EXPECT_EQ(get_text("no_such_key"), "no_such_key");
}

TEST_F(Texts, SetLanguageTakesExactlyTheTwoCodes) {
  // The match is exact: capitals, a leading or trailing space and the empty string are all
  // refused.
  const std::pair<const char*, const char*> cases[] = {{"he", "he"}, {"en", "en"},  {"HE", "en"}, {"fr", "en"},
                                                       {"", "en"},   {" he", "en"}, {"he ", "en"}};
  for (const auto& [code, expected] : cases) {
    // Set again for each case, since "he" from the first would otherwise carry over into the
    // refused codes after it.
    current_language = "en";
    set_language(code);
    EXPECT_EQ(get_language(), expected) << '"' << code << '"';
  }
  // Starting from English, a refused code and a fall-back to English look the same. Starting from
  // Hebrew tells them apart: "fr" leaves "he" in force, so a refused code changes nothing.
  current_language = "he";
  set_language("fr");
  EXPECT_EQ(get_language(), "he");
}

TEST_F(Texts, ParagraphDirectionFollowsTheFirstStrongCharacter) {
  // Latin first: left to right, the Hebrew word reversed in place.
  EXPECT_EQ(reorder_visual("V/I אבג"), "V/I גבא");
  // Without a right-to-left character nothing moves.
  EXPECT_EQ(reorder_visual("mV 12"), "mV 12");
  // Hebrew first: right to left, so the first word ends up at the right.
  EXPECT_EQ(reorder_visual("אבג V/I"), "V/I גבא");
  // Digits are not strong characters, so the Hebrew word after them decides the direction. The
  // paragraph runs right to left, and 12, first in logical order, ends up at the right with its
  // digits in order.
  EXPECT_EQ(reorder_visual("12 אבג"), "גבא 12");
  // Brackets around Latin inside Hebrew are mirrored into place.
  EXPECT_EQ(reorder_visual("זרם (mA)"), "(mA) םרז");
  current_language = "he";
  // The title starts with a Hebrew word, so that word lands at the right end with its letters
  // reversed. V/I keeps its own order in the middle, and the bracketed words, last in logical
  // order, come out at the left with the brackets mirrored so that they still enclose them.
  EXPECT_EQ(get_text_bidi("vi_char_title"), "(רותפכ בצמ) V/I ןייפאמ");
}

// A plain TEST, since nothing here changes the language or the flag that the fixture restores.
TEST(NumberFormat, FixedDecimalsIgnoreTheLocaleAndKeepTheSign) {
  EXPECT_EQ(format_fixed(3.3, 2), "3.30");
  // Rounds to zero at two decimals, yet the minus sign stays.
  EXPECT_EQ(format_fixed(-0.004, 2), "-0.00");
  EXPECT_EQ(format_fixed(230.5, 2), "230.50");
  EXPECT_EQ(format_fixed(0.0, 1), "0.0");
  // 12.25 is exact in binary, so it lies truly halfway between 12.2 and 12.3, and the even last
  // digit decides.
  EXPECT_EQ(format_fixed(12.25, 1), "12.2");  // round half to even, as the C library does
}

}  // namespace
