// The settings dialog on a bench of several boards: the units and the name
// of the board chosen in its drop-down, sent to that board and kept by its
// UUID, never another board's.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/zamrel_settings_dialog.h"
#include "support/driver/live_panel_driver.h"
#include "support/driver/settings_driver.h"
#include "support/sim_bench.h"
#include "support/window_fixture.h"

namespace {

class BoardSettings : public WindowTest {
 protected:
  // The boards, streaming nothing, and the window on their ports, scanned.
  void scan_boards(std::vector<SimBoardPlan> plans) {
    for (SimBoardPlan& plan : plans) plan.stream = false;
    bench.start(plans);
    make_app(bench.ports());
    scan_and_wait();
  }
  ZamrelSettingsDialog* open() {
    ZamrelSettingsDialog* d = ZamrelSettingsDriver(*win).open();
    EXPECT_TRUE(d);
    return d;
  }
  void close(ZamrelSettingsDialog* d) {
    d->close_btn->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::vector<std::string> unit_commands(const std::string& uuid) const {
    std::vector<std::string> sent;
    for (const std::string& command : bench[uuid].received_commands()) {
      if (command.rfind("UNIT:", 0) == 0) sent.push_back(command);
    }
    return sent;
  }
  nlohmann::ordered_json settings_file() const {
    const std::optional<std::string> text = own_settings_.read();
    return text ? nlohmann::ordered_json::parse(*text) : nlohmann::ordered_json();
  }

  SimBench bench;
};

// A1 in V and mA, B2 in mV and A, B2 found first: the drop-down lists A1
// then B2, shows A1 first, and each board's units are preset from its own
// row; what is chosen for each goes to that board alone.
TEST_F(BoardSettings, EachBoardsUnitsArePresetFromItsRowAndSentToItAlone) {
  scan_boards({{"B2", {"Voltage", "Current"}, {"mV", "A"}}, {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  ZamrelSettingsDriver settings(*win);
  const ZamrelLivePanelDriver live(*win);
  ZamrelSettingsDialog* d = open();
  EXPECT_EQ(settings.board_entries(), (QStringList{"A1", "B2"}));
  EXPECT_EQ(settings.chosen_board(), "A1");
  EXPECT_TRUE(d->volt_v_rb->isChecked());
  EXPECT_TRUE(d->curr_ma_rb->isChecked());
  settings.choose_board("B2");
  EXPECT_TRUE(d->volt_mv_rb->isChecked());
  EXPECT_TRUE(d->curr_a_rb->isChecked());
  EXPECT_FALSE(d->volt_v_rb->isChecked());
  d->volt_v_rb->click();
  d->curr_ma_rb->click();
  // Going back to A1 shows A1's own units; what was chosen for B2 is kept.
  settings.choose_board("A1");
  EXPECT_TRUE(d->volt_v_rb->isChecked());
  EXPECT_TRUE(d->curr_ma_rb->isChecked());
  d->volt_mv_rb->click();
  close(d);

  ASSERT_TRUE(bench["A1"].wait_for_command("UNIT:MV!", 5));
  ASSERT_TRUE(bench["B2"].wait_for_command("UNIT:MA!", 5));
  EXPECT_EQ(unit_commands("A1"), (std::vector<std::string>{"UNIT:MV!"}));
  EXPECT_EQ(unit_commands("B2"), (std::vector<std::string>{"UNIT:V!", "UNIT:MA!"}));
  EXPECT_EQ(bench["A1"].voltage_unit(), "mV");
  EXPECT_EQ(bench["A1"].current_unit(), "mA");
  EXPECT_EQ(bench["B2"].voltage_unit(), "V");
  EXPECT_EQ(bench["B2"].current_unit(), "mA");
  EXPECT_EQ(live.row_of("A1")->voltage_unit, "mV");
  EXPECT_EQ(live.row_of("A1")->current_unit, "mA");
  EXPECT_EQ(live.row_of("B2")->voltage_unit, "V");
  EXPECT_EQ(live.row_of("B2")->current_unit, "mA");
  const QStringList said = win->messages();
  for (const char* line :
       {"Voltage unit of A1 set to mV", "Voltage unit of B2 set to V", "Current unit of B2 set to mA"}) {
    EXPECT_TRUE(said.contains(line)) << line;
  }
  EXPECT_FALSE(said.contains("Current unit of A1 set to mA"));

  // Opened again, each board's units are those it now reports in.
  d = open();
  EXPECT_TRUE(d->volt_mv_rb->isChecked());
  settings.choose_board("B2");
  EXPECT_TRUE(d->volt_v_rb->isChecked());
  EXPECT_TRUE(d->curr_ma_rb->isChecked());
  close(d);
  EXPECT_EQ(unit_commands("A1").size(), 1u);
  EXPECT_EQ(unit_commands("B2").size(), 2u);
}

// A name is kept in the settings file under the board's UUID, beside every
// member the file had, shown beside the UUID in the drop-down and instead of
// it in the live row, and read again at the next start.
TEST_F(BoardSettings, ANameIsKeptByUuidAndShownAtTheNextStartToo) {
  own_settings_.write(R"({"language": "en", "theme": "dark"})");
  scan_boards({{"A1", {"Voltage", "Current"}, {"V", "mA"}}, {"B2", {"Voltage", "Current"}, {"mV", "A"}}});
  ZamrelSettingsDriver settings(*win);
  const ZamrelLivePanelDriver live(*win);
  ZamrelSettingsDialog* d = open();
  settings.choose_board("B2");
  settings.type_name("  Bench supply ");
  EXPECT_EQ(settings.board_entries(), (QStringList{"A1", "B2 (Bench supply)"}));
  settings.choose_board("A1");
  EXPECT_EQ(d->name_edit->text(), "");
  close(d);

  EXPECT_EQ(settings_file().dump(), R"({"language":"en","theme":"dark","board_names":{"B2":"Bench supply"}})");
  EXPECT_TRUE(dialogs->shown.empty()) << "a name asks for no restart";
  EXPECT_EQ(live.row_of("B2")->board, "Bench supply");
  EXPECT_EQ(live.row_of("A1")->board, "A1");
  EXPECT_TRUE(unit_commands("A1").empty() && unit_commands("B2").empty());

  d = open();
  EXPECT_EQ(settings.board_entries(), (QStringList{"A1", "B2 (Bench supply)"}));
  settings.choose_board("B2");
  EXPECT_EQ(d->name_edit->text(), "Bench supply");
  close(d);

  // The next start names the board before anything is changed.
  win.reset();
  make_app({bench["A1"].device_path(), bench["B2"].device_path()});
  scan_and_wait();
  const ZamrelLivePanelDriver again(*win);
  EXPECT_EQ(again.row_of("B2")->board, "Bench supply");

  // An empty name takes it away, and with it the member.
  ZamrelSettingsDriver settings_again(*win);
  open();
  settings_again.choose_board("B2");
  settings_again.type_name("");
  close(settings_again.dialog());
  EXPECT_EQ(settings_file().dump(), R"({"language":"en","theme":"dark"})");
  EXPECT_EQ(again.row_of("B2")->board, "B2");
}

// The title bar's close keeps nothing: no name, no unit.
TEST_F(BoardSettings, TheTitleBarCloseDiscardsNamesAndUnits) {
  scan_boards({{"A1", {"Voltage", "Current"}, {"V", "mA"}}, {"B2", {"Voltage", "Current"}, {"mV", "A"}}});
  ZamrelSettingsDriver settings(*win);
  ZamrelSettingsDialog* d = open();
  settings.choose_board("B2");
  settings.type_name("Bench supply");
  d->volt_v_rb->click();
  d->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  run_events_for(200);
  EXPECT_FALSE(own_settings_.read());
  EXPECT_TRUE(unit_commands("B2").empty());
  EXPECT_EQ(ZamrelLivePanelDriver(*win).row_of("B2")->board, "B2");
  EXPECT_EQ(ZamrelLivePanelDriver(*win).row_of("B2")->voltage_unit, "mV");
}

// Four boards, one with a Voltage sensor only and one with a Current sensor
// only: the dialog shows the unit rows of the board shown, and a board is
// sent commands only for the sensors it has.
TEST_F(BoardSettings, TheUnitRowsFollowTheSensorsOfTheBoardShown) {
  scan_boards({{"D4", {"Current"}, {"mA"}},
               {"C3", {"Voltage"}, {"V"}},
               {"B2", {"Voltage", "Current"}, {"mV", "A"}},
               {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  ZamrelSettingsDriver settings(*win);
  ZamrelSettingsDialog* d = open();
  EXPECT_EQ(settings.board_entries(), (QStringList{"A1", "B2", "C3", "D4"}));
  const struct {
    const char* uuid;
    bool voltage, current;
  } rows[] = {{"A1", true, true}, {"B2", true, true}, {"C3", true, false}, {"D4", false, true}};
  for (const auto& row : rows) {
    settings.choose_board(row.uuid);
    EXPECT_EQ(settings.shows_voltage_row(), row.voltage) << row.uuid;
    EXPECT_EQ(settings.shows_current_row(), row.current) << row.uuid;
  }
  settings.choose_board("C3");
  d->volt_mv_rb->click();
  settings.choose_board("D4");
  d->curr_a_rb->click();
  // Everything still fits in the dialog's fixed size.
  for (QWidget* w : {static_cast<QWidget*>(d->check_updates_btn), static_cast<QWidget*>(d->close_btn)}) {
    EXPECT_LE(w->geometry().bottom(), d->height() - 20) << w->metaObject()->className();
  }
  close(d);
  // Each board reads its command in its own time: the one sent first may
  // still be on its way when the other's has arrived.
  ASSERT_TRUE(bench["D4"].wait_for_command("UNIT:A!", 5));
  ASSERT_TRUE(bench["C3"].wait_for_command("UNIT:MV!", 5));
  EXPECT_EQ(unit_commands("C3"), (std::vector<std::string>{"UNIT:MV!"}));
  EXPECT_EQ(unit_commands("D4"), (std::vector<std::string>{"UNIT:A!"}));
  EXPECT_TRUE(unit_commands("A1").empty());
  EXPECT_TRUE(unit_commands("B2").empty());
  const ZamrelLivePanelDriver live(*win);
  EXPECT_EQ(live.row_of("C3")->voltage_unit, "mV");
  EXPECT_EQ(live.row_of("D4")->current_unit, "A");
}

}  // namespace
