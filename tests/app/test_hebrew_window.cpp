/*
 * Tests Hebrew output, first as bare strings and then in a running window. The string test feeds
 * made-up samples through a counter and a condition judge, then turns the events into English and
 * Hebrew lines; the window tests start the app with Hebrew settings and compare widgets, plot
 * labels, log and journal with the translation table. Both depend on one process-wide language, so
 * it has to be set before any text is built and put back to English afterwards.
 */
#include <qcustomplot.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/zamrel_running_counter.h"
#include "analysis/zamrel_stop_conditions.h"
#include "app/zamrel_condition_line.h"
#include "plot/zamrel_dense_graph.h"
#include "recorder/zamrel_journal_reader.h"
#include "support/driver/run_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"

namespace {

// Reads the translation table directly instead of through get_text, so the expected text does not
// depend on the current language.
QString hebrew(const char* key) {
  for (const auto& [k, text] : TRANSLATIONS.at("he")) {
    if (k == key) return QString::fromStdString(text);
  }
  // A fatal assertion needs a function returning void, so this records a failure and the test goes
  // on with an empty string.
  ADD_FAILURE() << "no Hebrew text for " << key;
  return {};
}

// A Hebrew line with its isolates taken out, and "[WARNING] ": what is left
// is to be Hebrew, with no Latin letter or digit outside an isolate.
std::string outside_isolates(std::string line) {
  // Excluding the closing mark keeps each match inside one isolate. A greedy `.*` would run from
  // the first opening mark to the last closing one and hide a stray digit between two isolates.
  line = std::regex_replace(line, std::regex("\u2066[^\u2069]*\u2069"), "");
  return std::regex_replace(line, std::regex("^\\[WARNING\\] "), "");
}

// The position of each entry matters: events refer to conditions by index, and the tests below
// expect particular indexes. The last field chooses between a warning (true) and ending the run
// (false).
std::vector<ZamrelStopCondition> every_kind() {
  using Kind = ZamrelStopCondition::Kind;
  std::vector<ZamrelStopCondition> out(8);
  out[0] = {Kind::duration, 1.5, 0, 5, "", true};
  out[1] = {Kind::voltage_below, 3.0, 0, 2, "A1", true};
  out[2] = {Kind::voltage_above, 1.25, 0, 1, "", true};
  out[3] = {Kind::current_below, 50, 0, 3, "", true};
  out[4] = {Kind::charge, 0.0001, 0, 5, "A1", true};
  out[5] = {Kind::energy, 0.0001, 0, 5, "", true};
  // The clock time is held as minutes after midnight: 14 * 60 + 5 = 845, shown as 14:05.
  out[6] = {Kind::clock, 0, 14 * 60 + 5, 5, "", true};
  out[7] = {Kind::duration, 10, 0, 5, "", false};
  return out;
}

// Every kind of condition event: the window's English line is the
// recorder's, word for word; its Hebrew line has every figure, unit and
// board in an isolate and no English word outside one.
TEST(ConditionLine, EnglishIsTheRecordersWordsAndHebrewIsolatesEveryFigure) {
  const std::vector<ZamrelStopCondition> conditions = every_kind();
  ZamrelStopConditions judge(conditions);
  ZamrelRunningCounter counter;
  // Ten samples from 0.0 to 0.9 s, all at 2.0 V and 10 mA. 2.0 is below 3.0 and above 1.25, and 10
  // is below 50, so the voltage and current conditions get more than the 2, 1 and 3 samples they
  // ask for. The counter is fed before the judge, so the figures passed on include the current
  // sample.
  for (int k = 0; k < 10; ++k) {
    const double t = k * 0.1;
    counter.add_voltage(t, 2.0, {});
    judge.voltage("A1", t, 2.0, counter.figures());
    counter.add_current(t, 10.0, {});
    judge.current("A1", t, 10.0, counter.figures());
  }
  judge.lost("A1", 1.0);
  judge.found("A1", 1.2);
  // 1.6 s passes the 1.5 s warning, and 10.0 s just reaches the 10 s stop. The stop has to come
  // last, because events.back() is compared with its exact text below.
  judge.tick(1.6);
  judge.tick(10.0);
  const std::vector<ZamrelConditionEvent> events = judge.take_events();
  std::set<ZamrelConditionEvent::Kind> kinds;
  std::set<std::size_t> held;
  for (const ZamrelConditionEvent& e : events) {
    kinds.insert(e.kind);
    if (e.kind == ZamrelConditionEvent::Kind::warn || e.kind == ZamrelConditionEvent::Kind::stop) held.insert(e.condition);
  }
  // These guard the loops that follow, which would pass without checking a kind of event that
  // never occurred. Index 6, the clock condition, is not expected to hold here; only its
  // description is checked.
  ASSERT_EQ(kinds.size(), 4u);
  ASSERT_EQ(held, (std::set<std::size_t>{0, 1, 2, 3, 4, 5, 7}));
  for (const ZamrelConditionEvent& e : events) EXPECT_EQ(condition_log_line(e, conditions, e.board), e.text);
  for (const ZamrelStopCondition& c : conditions) EXPECT_EQ(condition_description(c), c.text());

  // Only non-fatal checks may stand between here and the reset to English. An ASSERT would return
  // early and leave later tests in Hebrew.
  current_language = "he";
  const std::regex latin_or_digit("[A-Za-z0-9]");
  for (const ZamrelConditionEvent& e : events) {
    SCOPED_TRACE(e.text);
    const std::string line = condition_log_line(e, conditions, e.board);
    EXPECT_FALSE(std::regex_search(outside_isolates(line), latin_or_digit)) << line;
    // rfind with position 0 tests for a prefix. Comparing the two booleans checks both directions:
    // warnings carry the tag and other events do not.
    EXPECT_EQ(line.rfind("[WARNING] ", 0) == 0, e.kind == ZamrelConditionEvent::Kind::warn) << line;
  }
  EXPECT_EQ(condition_log_line(events.back(), conditions, ""),
            "תנאי עצירה התקיים: לאחר \u206610 s\u2069 (בזמן \u206610.0 s\u2069); הריצה נעצרת");
  EXPECT_EQ(condition_description(conditions[1]), "מתח מתחת ל-\u20663 V\u2069 במשך \u20662\u2069 דגימות");
  EXPECT_EQ(condition_description(conditions[6]), "בשעה \u206614:05\u2069");
  current_language = "en";
}

class HebrewWindow : public WindowTest {
 protected:
  // The language is loaded before a test calls make_app, so the window is built with Hebrew texts.
  // A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    settings.write("{\"language\": \"he\"}");
    load_startup_language();
    ASSERT_EQ(get_language(), "he");
  }
  // Both helpers dereference win, so call them only after make_app.
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelTableDriver table() const { return ZamrelTableDriver(*win); }
  TempSettings settings;  // puts English back afterwards
};

TEST_F(HebrewWindow, EveryWidgetTextComesFromTheHebrewTable) {
  make_app();
  auto w = win->widgets();
  QMainWindow* main_window = win->window();
  EXPECT_EQ(main_window->windowTitle(), hebrew("app_title"));
  const std::vector<std::pair<QAbstractButton*, const char*>> buttons = {
      {w.scan_btn, "scan"},           {w.start_btn, "start"},           {w.monitor_rb, "monitor"},
      {w.button_rb, "button"},        {w.swap_axes_cb, "swap_axes"},    {w.linear_fit_btn, "linear_fit"},
      {w.export_btn, "export_excel"}, {w.save_graph_btn, "save_graph"}, {w.settings_btn, "settings"},
      {w.res_buttons[0], "fast"},     {w.res_buttons[1], "balanced"},   {w.res_buttons[2], "best"},
      {w.res_buttons[3], "extreme"}};
  for (const auto& [button, key] : buttons) EXPECT_EQ(button->text(), hebrew(key)) << key;
  const std::vector<std::pair<QLabel*, const char*>> labels = {
      {w.status_text_label, "status"}, {w.status_label, "disconnected"}, {w.mode_label, "mode"},
      {w.voltage_label, "voltage"},    {w.current_label, "current"},     {w.res_label, "resolution"}};
  for (const auto& [label, key] : labels) EXPECT_EQ(label->text(), hebrew(key)) << key;
  EXPECT_EQ(w.live_frame->title(), hebrew("live_values"));
  EXPECT_EQ(w.graph_frame->title(), hebrew("graph"));
  EXPECT_EQ(w.table_frame->title(), hebrew("data_table"));
  EXPECT_EQ(w.log_frame->title(), hebrew("log"));
  const char* headings[] = {"time_s", "voltage_v", "current_ma"};
  for (int c = 0; c < 3; ++c) EXPECT_EQ(table().heading(c), hebrew(headings[c]));

  // Plot texts are in visual order, drawn without a second reordering.
  const QString lro = QChar(0x202D), pdf = QChar(0x202C);
  EXPECT_EQ(monitor().title(), lro + QString::fromStdString(reorder_visual(get_text("vi_title"))) + pdf);
  EXPECT_EQ(w.canvas->xAxis->label(), lro + QString::fromStdString(reorder_visual(get_text("time_s"))) + pdf);
  // The expected label above is built with reorder_visual itself and would still match if that
  // function returned its input unchanged. This line proves that the order really changes.
  EXPECT_NE(w.canvas->xAxis->label(), lro + hebrew("time_s") + pdf);
}

TEST_F(HebrewWindow, ScanRunAndPlotWorkInHebrew) {
  auto board = start_board();
  make_app({board->device_path()});
  auto w = win->widgets();
  scan_and_wait();
  EXPECT_EQ(w.status_label->text(), "● Connected (V:1, I:1)") << "the status texts stay English";
  const QStringList before = log_lines();
  EXPECT_EQ(before.filter(hebrew("sensors_ready")).size(), 1);

  w.start_btn->click();
  EXPECT_EQ(w.start_btn->text(), hebrew("stop"));
  ASSERT_TRUE(wait_until(
      [&] {
        // The line may still be null while waiting, so it is tested before its points are counted.
        const ZamrelDenseGraph* line = monitor().voltage_line();
        return line && line->dataCount() >= 5 && table().row_count() >= 5;
      },
      15000));
  EXPECT_NE(w.voltage_value_label->text(), "--");
  w.start_btn->click();
  EXPECT_EQ(w.start_btn->text(), hebrew("start"));
  const QStringList lines = log_lines();
  EXPECT_EQ(lines.filter(hebrew("data_started")).size(), 1);
  EXPECT_TRUE(lines.last().endsWith(hebrew("data_stopped")));
}

// A run in Hebrew that a condition ends: the log says in Hebrew which
// condition held on which board with its figures, a warning as well; the
// run's mark keeps its English words.
TEST_F(HebrewWindow, AConditionsLogLineIsHebrew) {
  auto board = start_board();
  make_app({board->device_path()});
  scan_and_wait();
  using Kind = ZamrelStopCondition::Kind;
  ZamrelRunDriver run(*win);
  // Any plausible reading is below 1000 V, so the second sample from B7E2 triggers the warning and
  // the run continues. The 1 s duration then ends it without a click on Stop.
  run.set_conditions({{Kind::voltage_below, 1000, 0, 2, "B7E2", true}, {Kind::duration, 1, 0, 5, "", false}});
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  ASSERT_TRUE(wait_until([&] { return !win->is_running(); }, 30000)) << log_lines().join("\n").toStdString();
  const QStringList lines = win->messages();
  // The text stops just inside an opened isolate because the figures after it vary from run to
  // run; the fixed ending is checked separately.
  const QString warned = QString::fromStdString("[WARNING] תנאי התקיים בלוח \u2066B7E2\u2069: מתח מתחת ל-\u20661000 V\u2069 "
                                                "במשך \u20662\u2069 דגימות (\u2066");
  const QStringList warnings = lines.filter(warned);
  // Later readings are below 1000 V too, yet the warning is expected only once.
  ASSERT_EQ(warnings.size(), 1) << lines.join("\n").toStdString();
  EXPECT_TRUE(warnings[0].startsWith(warned));
  EXPECT_TRUE(warnings[0].endsWith(" mAh\u2069); הריצה נמשכת")) << warnings[0].toStdString();
  const QStringList stops = lines.filter(QString::fromStdString("תנאי עצירה התקיים: לאחר \u20661 s\u2069 (בזמן \u2066"));
  ASSERT_EQ(stops.size(), 1) << lines.join("\n").toStdString();
  EXPECT_TRUE(stops[0].endsWith(QString::fromStdString(" s\u2069); הריצה נעצרת")));
  // The journal has to be finished before it is read, since its end record is checked next.
  ASSERT_TRUE(run.finish_journal(20));
  const ZamrelJournal journal = read_journal(run.journal_path());
  EXPECT_EQ(journal.end.how, "stopped by condition: after 1 s");
  std::vector<std::string> marks;
  for (const ZamrelRunMark& m : journal.marks) marks.push_back(m.text);
  EXPECT_NE(std::find(marks.begin(), marks.end(), "Stop condition: after 1 s"), marks.end());
}

}  // namespace
