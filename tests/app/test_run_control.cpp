#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "plot/zamrel_dense_graph.h"
#include "recorder/zamrel_journal_reader.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/run_driver.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "table/zamrel_table_model.h"
#include "widgets/zamrel_theme.h"

namespace {

class RunControl : public WindowTest {
 protected:
  QStringList messages() const {
    QStringList out;
    for (const QString& line : log_lines()) out << line.mid(11);  // after "[HH:MM:SS] "
    return out;
  }

  // Waits without turning the event loop: no refresh pass runs meanwhile.
  static bool wait_holding_the_window(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > timeout_ms) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::size_t voltage_samples() {
    SensorPtr v = win->voltage_sensor();
    return v ? win->history(v).time.size() : 0;
  }
  ZamrelRunDriver run() const { return ZamrelRunDriver(*win); }
};

TEST_F(RunControl, StartWithoutSensorsOnlyWarns) {
  make_app();
  const ZamrelWindowWidgets w = win->widgets();
  w.table_model->append_row({1, 2, 3});
  const int lines_before = log_lines().size();
  int nested_dialogs = -1;
  dialogs->while_open = [&] {
    // A second press while the box is open changes nothing.
    run().toggle_start_stop();
    nested_dialogs = static_cast<int>(dialogs->shown.size());
    EXPECT_FALSE(w.start_btn->isEnabled());
  };
  w.start_btn->click();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(nested_dialogs, 1);
  EXPECT_EQ(dialogs->shown[0].kind, "warning");
  EXPECT_EQ(dialogs->shown[0].title, "No Sensors");
  EXPECT_EQ(dialogs->shown[0].message, "Please scan for sensors first.");
  EXPECT_EQ(log_lines().size(), lines_before);
  EXPECT_EQ(w.table_model->rowCount(), 1);
  EXPECT_FALSE(win->is_running());
  EXPECT_EQ(w.start_btn->text(), "▶ Start");
  EXPECT_EQ(button_style(w.start_btn), "success");
  EXPECT_TRUE(w.start_btn->isEnabled());
}

TEST_F(RunControl, StartStopStartResetsTheRunAndFollowsTheReadings) {
  auto board = start_board();
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();

  w.start_btn->click();
  EXPECT_TRUE(win->is_running());
  EXPECT_EQ(w.start_btn->text(), "⏹ Stop");
  EXPECT_EQ(button_style(w.start_btn), "danger");
  EXPECT_TRUE(w.start_btn->isEnabled());
  for (QRadioButton* rb : w.res_buttons) EXPECT_FALSE(rb->isEnabled());
  EXPECT_TRUE(w.scan_btn->isEnabled());
  EXPECT_EQ(messages().mid(messages().size() - 2), (QStringList{"All points cleared", "Data collection started"}));
  EXPECT_TRUE(board->wait_for_command("START!", 10.0));

  ASSERT_TRUE(wait_until([&] { return w.voltage_value_label->text() != "--"; }, 20000));
  const QString first = w.voltage_value_label->text();
  EXPECT_TRUE(first.startsWith("3.")) << first.toStdString();
  ASSERT_TRUE(wait_until([&] { return voltage_samples() > 10; }, 20000));

  const int stops = board->command_count("STOP!");  // the scan's own, at its end
  w.start_btn->click();
  EXPECT_FALSE(win->is_running());
  EXPECT_EQ(w.start_btn->text(), "▶ Start");
  EXPECT_EQ(button_style(w.start_btn), "success");
  for (QRadioButton* rb : w.res_buttons) EXPECT_TRUE(rb->isEnabled());
  EXPECT_EQ(messages().last(), "Data collection stopped");
  EXPECT_TRUE(board->wait_for_command("STOP!", 10, stops + 1));
  // The data thread's last pass may end just after Stop on a loaded machine;
  // a call posted once it has ended runs after everything it posted.
  ASSERT_TRUE(wait_until([&] { return win->link_threads() == 0; }, 10000));
  bool drained = false;
  win->link_post([&] { drained = true; });
  ASSERT_TRUE(wait_until([&] { return drained; }, 10000));
  const std::size_t kept = voltage_samples();
  const QString frozen = w.voltage_value_label->text();
  run_events_for(300);
  EXPECT_EQ(voltage_samples(), kept);  // Stop keeps the run's samples
  EXPECT_EQ(w.voltage_value_label->text(), frozen);

  w.table_model->append_row({9, 9, 9});
  QElapsedTimer since_start;
  since_start.start();
  w.start_btn->click();
  // The run just cleared is in its journal, which the log names.
  const QStringList after_reset = messages().mid(messages().lastIndexOf("All points cleared") + 1, 1);
  ASSERT_EQ(after_reset.size(), 1);
  const QString prefix = "The run just cleared is kept in its journal: ";
  ASSERT_TRUE(after_reset[0].startsWith(prefix)) << after_reset[0].toStdString();
  const std::string journal = after_reset[0].mid(prefix.size()).toStdString();
  ASSERT_TRUE(wait_until([&] { return read_journal(journal).ended_cleanly; }, 5000));
  EXPECT_EQ(read_journal(journal).first("Voltage")->history.value.size(), kept);
  EXPECT_TRUE(board->wait_for_command("START!", 10, 2));
  EXPECT_EQ(w.table_model->rowCount(), 0);
  EXPECT_EQ(w.voltage_value_label->text(), frozen);  // until the first sample of the new run
  ASSERT_TRUE(wait_until([&] { return voltage_samples() > 0; }, 10000));
  {
    const DataHistory v = win->history(win->voltage_sensor());
    // Stamped from this Start: no later than the time the test has seen
    // pass since it, however slow the machine; the first run's clock would
    // put it past the half second that run lasted.
    EXPECT_LE(v.time.front(), since_start.elapsed() / 1000.0);
    // The board's first reading comes a period (40 ms) after START: what it
    // sent before STOP took effect is not stamped into this run.
    EXPECT_GT(v.time.front(), 0.02);
  }
  w.start_btn->click();
}

TEST_F(RunControl, TableTakesAWholeBacklogInOnePassAndEveryPairAtStop) {
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 400;
  auto board = start_board(fast);
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();
  std::vector<int> inserted;
  QObject::connect(w.table_model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) { inserted.push_back(last - first + 1); });
  const auto pairs_now = [&] {
    const auto [v, i] = win->histories(win->voltage_sensor(), win->current_sensor());
    return static_cast<int>(std::min(v.time.size(), i.time.size()));
  };

  w.start_btn->click();
  // The window is held up while the readings pile up, as on a busy machine,
  // so the backlog is there however fast this machine turns the passes.
  ASSERT_TRUE(wait_holding_the_window([&] { return voltage_samples() > 400; }, 10000));
  EXPECT_EQ(w.table_model->rowCount(), 0);
  const int backlog = pairs_now();
  ASSERT_GT(backlog, 300);
  ASSERT_TRUE(wait_until([&] { return !inserted.empty(); }, 10000)) << "no table pass ran";
  EXPECT_GE(inserted.front(), backlog) << "the first pass left part of the backlog for later ones";
  const int stops = board->command_count("STOP!");
  w.start_btn->click();
  ASSERT_TRUE(board->wait_for_command("STOP!", 10, stops + 1));

  SensorPtr v = win->voltage_sensor();
  SensorPtr i = win->current_sensor();
  std::size_t pairs = 0;
  {
    const auto [vh, ih] = win->histories(v, i);
    pairs = std::min(vh.time.size(), ih.time.size());
  }
  EXPECT_EQ(w.table_model->rowCount(), static_cast<int>(pairs));
  // The last row pairs the last samples, and nothing arrives after Stop.
  run_events_for(300);
  EXPECT_EQ(w.table_model->rowCount(), static_cast<int>(pairs));
  const DataHistory vh = win->history(v);
  EXPECT_EQ(w.table_model->row(static_cast<int>(pairs) - 1)[0], vh.time[pairs - 1]);
  EXPECT_EQ(ZamrelMonitorDriver(*win).voltage_line()->dataCount(), static_cast<int>(vh.time.size()));
}

TEST_F(RunControl, ResolutionPresetsGoToEveryBoardBetweenRuns) {
  ZamrelBoardSimOptions other;
  other.uuid = "C0FFEE";
  auto a = start_board();
  auto b = start_board(other);
  make_app({a->device_path(), b->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();

  const std::vector<std::pair<const char*, const char*>> expected = {
      {"RES:FAST!", "Resolution set to FAST (25Hz)"},
      {"RES:BALANCED!", "Resolution set to BALANCED (1.2Hz)"},
      {"RES:BEST!", "Resolution set to BEST (6s/sample)"},
      {"RES:EXTREME!", "Resolution set to EXTREME (13s/sample)"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    w.res_buttons[i]->click();
    EXPECT_EQ(messages().last(), expected[i].second);
    EXPECT_TRUE(a->wait_for_command(expected[i].first, 10));
    EXPECT_TRUE(b->wait_for_command(expected[i].first, 10));
  }
  EXPECT_EQ(a->resolution(), "EXTREME");
  EXPECT_EQ(run().resolution(), "extreme");
  // The preset already chosen is sent again.
  w.res_buttons[3]->click();
  EXPECT_TRUE(a->wait_for_command("RES:EXTREME!", 10, 2));
  run().set_resolution("turbo");
  EXPECT_EQ(messages().last(), "Resolution set to TURBO ()");
  EXPECT_TRUE(a->wait_for_command("RES:FAST!", 10, 2));

  w.start_btn->click();
  for (QRadioButton* rb : w.res_buttons) EXPECT_FALSE(rb->isEnabled());
  EXPECT_TRUE(w.res_buttons[3]->isChecked());
  w.start_btn->click();
}

// A board unplugged during a run: one warning, "--" for the values it fed,
// and the status is partial while it is lost, with the counts of the boards
// that still answer.
TEST_F(RunControl, LostBoardsShowInTheLogTheLiveValuesAndTheStatus) {
  ZamrelBoardSimOptions second;
  second.uuid = "C0FFEE";
  second.units = {"mV", "A"};
  auto first = start_board();
  second.answer_after = first.get();  // registers after the first board
  auto other = start_board(second);
  make_app({first->device_path(), other->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();
  ASSERT_EQ(w.status_label->text(), "● Connected (V:2, I:2)");
  w.start_btn->click();
  ASSERT_TRUE(wait_until([&] { return w.current_value_label->text() != "--"; }, 10000));
  // The first board's readings, in its units: never the second board's millivolts.
  EXPECT_LT(w.voltage_value_label->text().toDouble(), 10.0);

  first->vanish();
  const QString lost = "[WARNING] Lost connection to " + QString::fromStdString(first->device_path()) + " (B7E2)";
  ASSERT_TRUE(wait_until([&] { return messages().contains(lost); }, 10000));
  // The values and the status follow the warning; then a while more shows
  // that no second warning comes.
  wait_until(
      [&] {
        return w.voltage_value_label->text() == "--" && w.current_value_label->text() == "--" &&
               w.status_label->text() == "● Partial (V:1, I:1)";
      },
      10000);
  run_events_for(300);
  EXPECT_EQ(messages().count(lost), 1);
  EXPECT_EQ(w.voltage_value_label->text(), "--");
  EXPECT_EQ(w.current_value_label->text(), "--");
  EXPECT_EQ(w.status_label->text(), "● Partial (V:1, I:1)");
  EXPECT_EQ(w.status_label->palette().color(QPalette::WindowText), QColor("orange"));
  EXPECT_EQ(win->sensors().size(), 4u);

  other->vanish();
  ASSERT_TRUE(wait_until([&] { return w.status_label->text() == "● Disconnected"; }, 10000));
  EXPECT_EQ(w.status_label->palette().color(QPalette::WindowText), QColor("red"));
  w.start_btn->click();
  EXPECT_FALSE(win->is_running());
}

TEST_F(RunControl, ResolutionWithoutBoardsOnlyLogs) {
  make_app();
  const ZamrelWindowWidgets w = win->widgets();
  w.res_buttons[1]->click();
  EXPECT_EQ(messages().last(), "Resolution set to BALANCED (1.2Hz)");
}

// The window names, once, the journal of a run that did not end cleanly; a
// scan that clears a run names the journal that keeps it.
TEST_F(RunControl, JournalsOfEarlierRunsAndOfAScannedAwayRunAreNamed) {
  TempSettings settings;
  const std::filesystem::path runs = std::filesystem::path(settings.folder) / "ZamrelApp" / "runs";
  std::filesystem::create_directories(runs);
  const std::string crashed = (runs / "20261221_090000.csv").string();
  std::ofstream(crashed) << "journal,Zamrel run journal,1\nstart,2026-12-21T09:00:00.000+02:00\n"
                            "sensor,B7E2_Voltage,/dev/pts/9,V\nsensor,time (s),value\nB7E2_Voltage,0.04,3.3\nB7E2_Vol";
  auto board = start_board();
  make_app({board->device_path()});
  const ZamrelWindowWidgets w = win->widgets();
  const QString named = "[WARNING] The run started 2026-12-21T09:00:00.000+02:00 did not end cleanly; its journal " +
                        QString::fromStdString(crashed) + " holds 1 sample.";
  ASSERT_TRUE(wait_until([&] { return !messages().filter(named).isEmpty(); }, 5000))
      << messages().join("\n").toStdString();
  scan_and_wait();
  w.start_btn->click();
  ASSERT_TRUE(wait_until([&] { return voltage_samples() > 2; }, 10000));
  w.start_btn->click();
  const std::string journal = run().journal_path();
  w.scan_btn->click();
  EXPECT_TRUE(messages().contains("The run just cleared is kept in its journal: " + QString::fromStdString(journal)));
  ASSERT_TRUE(wait_until([&] { return w.scan_btn->isEnabled(); }, 15000));
  ASSERT_TRUE(run().finish_journal(10));
  EXPECT_TRUE(read_journal(journal).ended_cleanly);

  // The next window has nothing to say about either.
  win.reset();
  make_app();
  run_events_for(500);
  EXPECT_TRUE(messages().filter("did not end cleanly").isEmpty());
}

}  // namespace
