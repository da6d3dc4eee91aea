// Stop conditions set beside Start, with a simulated cell on a real
// pseudo-terminal: a cut-off ends the run as Stop does and the journal says
// so, a warning marks the board's row while the run goes on, what is left
// of a duration shows during the run, and the conditions are there again at
// the next start; a level that does not read keeps the dialog open.
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "app/zamrel_condition_settings.h"
#include "app/zamrel_conditions_dialog.h"
#include "recorder/zamrel_journal_reader.h"
#include "support/driver/conditions_driver.h"
#include "support/driver/run_driver.h"
#include "support/window_fixture.h"

namespace conditions_window {
namespace {

using Kind = ZamrelStopCondition::Kind;

class ConditionsWindow : public WindowTest {
 protected:
  // A cell of `mah` under a steady `ma` load, 50 readings a second.
  void plug_cell(double mah, double ma) {
    ZamrelBoardSimOptions options;
    options.uuid = "CELL1";
    options.rate_hz = 50;
    options.noise = 0;
    ZamrelSimCellOptions cell;
    cell.capacity_mah = mah;
    cell.load = ZamrelSimLoadSteps{{{ma, 10.0}}};
    options.cell = cell;
    board = start_board(options);
  }
  void start_window() {
    make_app({board->device_path()});
    scan_and_wait();
  }
  ZamrelConditionsDriver conditions() const { return ZamrelConditionsDriver(*win); }
  ZamrelRunDriver run() const { return ZamrelRunDriver(*win); }
  QStringList lines_with(const QString& part) const { return win->messages().filter(part); }

  std::unique_ptr<ZamrelBoardSim> board;
};

// A 1 mAh cell at 1000 mA with the cut-off at 3.3 V for 5 samples: the run
// stops by itself once the cell is empty, the board is sent STOP, the log
// and the journal's end say which condition on which board; the window's
// next start offers the same condition.
TEST_F(ConditionsWindow, ACutOffSetBesideStartEndsTheRunAndStaysForTheNextRun) {
  plug_cell(1.0, 1000.0);
  start_window();
  ASSERT_TRUE(conditions().open());
  conditions().add(Kind::voltage_below, "3.3", 5, "CELL1");
  conditions().press_close();
  EXPECT_FALSE(conditions().dialog());
  ASSERT_EQ(conditions().conditions().size(), 1u);
  EXPECT_EQ(conditions().conditions()[0].text(), "voltage below 3.3 V for 5 samples");

  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  EXPECT_FALSE(conditions().button()->isEnabled());
  ASSERT_TRUE(wait_until([&] { return !win->is_running(); }, 30000)) << win->messages().join('\n').toStdString();
  EXPECT_TRUE(board->wait_for_command("STOP!", 10.0));
  EXPECT_EQ(lines_with("Stop condition met on board CELL1: voltage below 3.3 V for 5 samples").size(), 1)
      << win->messages().join('\n').toStdString();
  EXPECT_EQ(lines_with("Data collection stopped").size(), 1);
  // Empty: it gave its whole charge before the cut-off.
  EXPECT_GT(board->delivered().mah, 0.9);
  EXPECT_TRUE(conditions().button()->isEnabled());
  EXPECT_TRUE(conditions().remaining().isEmpty());
  const std::string journal = run().journal_path();
  ASSERT_TRUE(run().finish_journal(10));
  EXPECT_EQ(read_journal(journal).end.how, "stopped by condition: voltage below 3.3 V for 5 samples on board CELL1");

  // The next start of the window reads them from the settings.
  win.reset();
  make_app({board->device_path()});
  ASSERT_EQ(conditions().conditions().size(), 1u);
  EXPECT_EQ(conditions().conditions()[0].kind, Kind::voltage_below);
  EXPECT_EQ(conditions().conditions()[0].level, 3.3);
  EXPECT_EQ(conditions().conditions()[0].board, "CELL1");
  ASSERT_TRUE(conditions().open());
  ASSERT_EQ(conditions().dialog()->rows().size(), 1u);
  EXPECT_EQ(conditions().dialog()->rows()[0].level->text(), "3.3");
}

// A warning on any board and a duration: the board's row is marked and the
// log says so while the run goes on, the time left counts down beside the
// presets; Stop ends the run, and the next Start clears the mark.
TEST_F(ConditionsWindow, AWarningMarksTheBoardsRowAndWhatIsLeftShowsDuringTheRun) {
  plug_cell(50.0, 500.0);
  start_window();
  ASSERT_TRUE(conditions().open());
  conditions().add(Kind::voltage_below, "4.5", 3, {}, true);
  conditions().add(Kind::duration, "600");
  conditions().press_close();
  ASSERT_EQ(conditions().conditions().size(), 2u);

  win->press_start_stop();
  ASSERT_TRUE(wait_until([&] { return conditions().row_warned("CELL1"); }, 20000))
      << win->messages().join('\n').toStdString();
  EXPECT_TRUE(conditions().row_warning("CELL1").contains("voltage below 4.5 V for 3 samples"));
  EXPECT_EQ(lines_with("[WARNING] Condition met on board CELL1: voltage below 4.5 V for 3 samples").size(), 1);
  EXPECT_TRUE(win->is_running());
  ASSERT_TRUE(wait_until([&] { return conditions().remaining().startsWith("0:09:5"); }, 20000))
      << conditions().remaining().toStdString();
  win->press_start_stop();
  ASSERT_FALSE(win->is_running());
  EXPECT_TRUE(conditions().row_warned("CELL1"));
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  EXPECT_FALSE(conditions().row_warned("CELL1"));
  win->press_start_stop();
}

// A level that does not read, or that its kind cannot take, keeps the
// dialog open with an error box naming it; nothing is kept.
TEST_F(ConditionsWindow, ALevelThatDoesNotReadKeepsTheDialogOpen) {
  make_app();
  for (const char* level : {"3,3", "abc", "-5"}) {
    dialogs->shown.clear();
    ASSERT_TRUE(conditions().open());
    conditions().add(Kind::charge, level);
    conditions().press_close();
    ASSERT_EQ(dialogs->shown.size(), 1u) << level;
    EXPECT_EQ(dialogs->shown[0].kind, "error");
    EXPECT_EQ(dialogs->shown[0].message, QStringLiteral("The condition's level is not valid: %1").arg(level));
    EXPECT_TRUE(conditions().dialog()) << level;
    EXPECT_TRUE(conditions().conditions().empty());
    conditions().dialog()->remove_row(0);
    conditions().press_close();
    EXPECT_FALSE(conditions().dialog());
  }
}

// What the settings file may hold: entries of unknown kinds, of numbers out
// of range or of the wrong type are left out, the others kept; what the
// window writes reads back as it was.
TEST(ConditionSettings, TheSettingsKeepTheConditionsAndLeaveOutWhatDoesNotRead) {
  const Settings file = Settings::parse(R"({"language": "en", "stop_conditions": [
      {"kind": "voltage_below", "level": 3.0, "samples": 4, "board": "B7E2", "warn_only": true},
      {"kind": "clock", "clock": "07:30"},
      {"kind": "melt", "level": 1},
      {"kind": "charge", "level": -1},
      {"kind": "energy", "level": "12"},
      {"kind": "duration", "level": 10, "samples": 0},
      {"kind": "clock", "clock": "24:00"},
      {"kind": "current_below", "level": 20, "warn_only": "yes"},
      7]})");
  const std::vector<ZamrelStopCondition> read = conditions_from_settings(file);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].kind, Kind::voltage_below);
  EXPECT_EQ(read[0].level, 3.0);
  EXPECT_EQ(read[0].samples, 4u);
  EXPECT_EQ(read[0].board, "B7E2");
  EXPECT_TRUE(read[0].warn_only);
  EXPECT_EQ(read[1].kind, Kind::clock);
  EXPECT_EQ(read[1].clock_minutes, 7 * 60 + 30);
  EXPECT_TRUE(conditions_from_settings(Settings::parse(R"({"stop_conditions": {"kind": "clock"}})")).empty());

  Settings written = Settings::parse(R"({"language": "he"})");
  put_conditions(written, read);
  EXPECT_EQ(written["language"], "he");
  const std::vector<ZamrelStopCondition> again = conditions_from_settings(written);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].text(), read[0].text());
  EXPECT_EQ(again[1].text(), "at 07:30");
  EXPECT_TRUE(again[0].warn_only);
}

}  // namespace
}  // namespace conditions_window
