// Several boards on one bench, through the live panel: each board has a row
// of its own in UUID order, with its own readings, units, colours, name and
// power, whatever order the scan found them in and whatever the others do.
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/driver/live_panel_driver.h"
#include "support/scratch_folder.h"
#include "support/settle_events.h"
#include "support/sim_bench.h"
#include "support/window_fixture.h"
#include "texts/zamrel_board_look.h"
#include "texts/zamrel_number_format.h"

namespace {

class BoardRows : public WindowTest {
 protected:
  // The latest stored sample of the board's sensor of `type`, if any.
  std::optional<double> last_stored(const std::string& uuid, ZamrelSensorKind type) const {
    for (const SensorPtr& sensor : win->sensors()) {
      if (sensor->board_uuid() != uuid || sensor->sensor_type != type) continue;
      const DataHistory h = win->history(sensor);
      if (h.value.empty()) return std::nullopt;
      return h.value.back();
    }
    return std::nullopt;
  }
  std::size_t stored_count(const std::string& uuid) const {
    std::size_t count = 0;
    for (const SensorPtr& sensor : win->sensors()) {
      if (sensor->board_uuid() == uuid) count = std::max(count, win->history(sensor).value.size());
    }
    return count;
  }
  bool shows_numbers(const ZamrelLiveRowText& row) const {
    return row.voltage != "--" && row.current != "--" && row.power != "--";
  }

  // Starts a run and waits until every row with both sensors shows numbers
  // and every board has stored `samples`.
  void run_until_shown(std::size_t samples) {
    win->press_start_stop();
    ASSERT_TRUE(win->is_running());
    const ZamrelLivePanelDriver live(*win);
    ASSERT_TRUE(wait_until(
        [&] {
          for (const auto& [uuid, board] : bench.by_uuid()) {
            if (stored_count(uuid) < samples) return false;
          }
          for (std::size_t k = 0; k < live.row_count(); ++k) {
            if (live.row(k).voltage == "--" && live.row(k).current == "--") return false;
          }
          return true;
        },
        20000));
  }

  SimBench bench;
};

// A1 in volts and milliamperes, B2 in millivolts and amperes, B2 found first
// and named in the settings: rows A1 then B2, each in its own units and
// colours, its power V·I in mW from its own latest stored samples.
TEST_F(BoardRows, TwoBoardsInTheirOwnUnitsEachHaveTheirRowInUuidOrder) {
  own_settings_.write(R"({"language": "en", "board_names": {"B2": "Bench supply"}})");
  bench.start({{"B2", {"Voltage", "Current"}, {"mV", "A"}}, {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  auto backend = std::make_shared<ChangingPorts>();
  backend->set(bench.ports());
  make_app(backend);
  const ZamrelLivePanelDriver live(*win);
  scan_and_wait();
  EXPECT_EQ(live.boards(), (std::vector<std::string>{"A1", "B2"}));
  run_until_shown(10);
  win->press_start_stop();
  ASSERT_FALSE(win->is_running());

  struct Wanted {
    std::string uuid;
    QString caption, voltage_unit, current_unit;
    double voltage_scale, current_scale;  // a reading over the stored number
  };
  const Wanted wanted[] = {{"A1", "A1", "V", "mA", 1, 1}, {"B2", "Bench supply", "mV", "A", 1000, 0.001}};
  for (std::size_t k = 0; k < 2; ++k) {
    const Wanted& w = wanted[k];
    SCOPED_TRACE(w.uuid);
    const std::optional<double> v = last_stored(w.uuid, ZamrelSensorKind::voltage);
    const std::optional<double> i = last_stored(w.uuid, ZamrelSensorKind::current);
    ASSERT_TRUE(v && i);
    // Once the run's last readings have reached the panel, the power is that
    // of the board's own last stored pair.
    const QString power = format_live_value(*v * *i);
    ASSERT_TRUE(wait_until([&] { return live.row(k).power == power; }, 10000)) << live.row(k).power.toStdString();
    const ZamrelLiveRowText row = live.row(k);
    EXPECT_EQ(row.board, w.caption);
    EXPECT_EQ(row.voltage_unit, w.voltage_unit);
    EXPECT_EQ(row.current_unit, w.current_unit);
    // The reading shown is the stored number in the board's unit, to the
    // two decimals shown.
    EXPECT_NEAR(row.voltage.toDouble(), *v * w.voltage_scale, 0.006) << row.voltage.toStdString();
    EXPECT_NEAR(row.current.toDouble(), *i * w.current_scale, 0.006) << row.current.toStdString();
    EXPECT_NEAR(row.power.toDouble(), 3.30 * 120, 40) << row.power.toStdString();
    EXPECT_EQ(row.voltage_colour, QColor(ZamrelBoardLook::colours(k).voltage));
    EXPECT_EQ(row.current_colour, QColor(ZamrelBoardLook::colours(k).current));
  }

  // A scan that finds them the other way round changes neither their order,
  // nor their colours, nor what they show.
  const ZamrelLiveRowText a1 = live.row(0), b2 = live.row(1);
  std::vector<std::string> reversed = bench.ports();
  std::reverse(reversed.begin(), reversed.end());
  backend->set(reversed);
  scan_and_wait();
  ASSERT_EQ(live.boards(), (std::vector<std::string>{"A1", "B2"}));
  for (const auto& [k, before] : {std::pair{0, a1}, std::pair{1, b2}}) {
    const ZamrelLiveRowText now = live.row(k);
    EXPECT_EQ(now.voltage, before.voltage) << k;
    EXPECT_EQ(now.current, before.current) << k;
    EXPECT_EQ(now.power, before.power) << k;
    EXPECT_EQ(now.voltage_unit, before.voltage_unit) << k;
    EXPECT_EQ(now.voltage_colour, before.voltage_colour) << k;
  }
}

// Four boards: two in different units, one with a Voltage sensor only, one
// with a Current sensor only. A missing sensor reads "--", and so does the
// power of a board that lacks either; the presets keep their room.
TEST_F(BoardRows, FourBoardsAndABoardWithoutASensorReadsDashesForIt) {
  bench.start({{"D4", {"Current"}, {"mA"}},
               {"B2", {"Voltage", "Current"}, {"mV", "A"}},
               {"C3", {"Voltage"}, {"V"}},
               {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  make_app(bench.ports());
  QMainWindow* window = win->window();
  const int width_before = window->width();
  const ZamrelLivePanelDriver live(*win);
  scan_and_wait();
  ASSERT_EQ(live.boards(), (std::vector<std::string>{"A1", "B2", "C3", "D4"}));
  run_until_shown(10);
  ASSERT_TRUE(wait_until([&] { return shows_numbers(live.row(0)) && shows_numbers(live.row(1)); }, 10000));

  const ZamrelLiveRowText c3 = live.row(2), d4 = live.row(3);
  EXPECT_NEAR(c3.voltage.toDouble(), 3.30, 0.1) << c3.voltage.toStdString();
  EXPECT_EQ(c3.voltage_unit, "V");
  EXPECT_EQ(c3.current, "--");
  EXPECT_EQ(c3.power, "--");
  EXPECT_EQ(d4.voltage, "--");
  EXPECT_NEAR(d4.current.toDouble(), 120, 12) << d4.current.toStdString();
  EXPECT_EQ(d4.current_unit, "mA");
  EXPECT_EQ(d4.power, "--");
  EXPECT_NEAR(live.row(1).voltage.toDouble(), 3300, 100);
  EXPECT_EQ(live.row(1).voltage_unit, "mV");
  std::set<QRgb> colours;
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(live.row(k).board, QString::fromStdString(live.boards()[k]));
    colours.insert(live.row(k).voltage_colour.rgb());
    colours.insert(live.row(k).current_colour.rgb());
  }
  EXPECT_EQ(colours.size(), 8u);
  win->press_start_stop();

  // The rows take height, never width: every preset whole inside the panel,
  // the window as wide as before, and everything below still inside it.
  ASSERT_TRUE(settle_events());
  const ZamrelWindowWidgets w = win->widgets();
  for (QRadioButton* button : w.res_buttons) {
    EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    const QRect in_panel(button->mapTo(w.live_frame, QPoint(0, 0)), button->size());
    EXPECT_TRUE(w.live_frame->contentsRect().contains(in_panel)) << button->text().toStdString();
  }
  EXPECT_EQ(window->width(), width_before);
  const QRect log(w.log_frame->mapTo(window, QPoint(0, 0)), w.log_frame->size());
  EXPECT_TRUE(window->rect().contains(log));
  for (std::size_t k = 0; k < 4; ++k) {
    QLabel* tag = live.board_label(k);
    const QRect in_panel(tag->mapTo(w.live_frame, QPoint(0, 0)), tag->size());
    EXPECT_TRUE(w.live_frame->contentsRect().contains(in_panel)) << k;
  }
}

// A board unplugged during a run reads "--" in its row, power too; the other
// board's row goes on with its readings.
TEST_F(BoardRows, ALostBoardReadsDashesAndTheOtherGoesOn) {
  bench.start({{"A1", {"Voltage", "Current"}, {"V", "mA"}}, {"B2", {"Voltage", "Current"}, {"mV", "A"}}});
  make_app(bench.ports());
  const ZamrelLivePanelDriver live(*win);
  scan_and_wait();
  run_until_shown(5);
  bench["A1"].vanish();
  ASSERT_TRUE(wait_until(
      [&] {
        const ZamrelLiveRowText a1 = *live.row_of("A1");
        return a1.voltage == "--" && a1.current == "--" && a1.power == "--";
      },
      20000))
      << live.row_of("A1")->voltage.toStdString();
  const std::size_t b2_before = stored_count("B2");
  ASSERT_TRUE(wait_until([&] { return stored_count("B2") >= b2_before + 5; }, 20000));
  const std::optional<double> v = last_stored("B2", ZamrelSensorKind::voltage);
  ASSERT_TRUE(v);
  ASSERT_TRUE(wait_until([&] { return shows_numbers(*live.row_of("B2")); }, 10000));
  EXPECT_NEAR(live.row_of("B2")->voltage.toDouble(), 3300, 100);
  EXPECT_EQ(live.row_of("B2")->voltage_unit, "mV");
  const ZamrelLiveRowText a1 = *live.row_of("A1");
  EXPECT_EQ(a1.voltage, "--");
  EXPECT_EQ(a1.power, "--");
  win->press_start_stop();
}

// A board unplugged during a run and plugged back on the same link: while
// it is away its row says since when, in run time, the other row goes on
// and the status is an orange partial one with the counts of the boards
// that answer; once it is back, its row shows its readings again and the
// status is green.
TEST_F(BoardRows, ALostBoardSaysSinceWhenAndTheStatusIsPartialUntilItIsBack) {
  ScratchFolder folder;
  std::map<std::string, std::unique_ptr<ZamrelBoardSim>> boards;
  const auto plug = [&](const std::string& uuid, std::vector<std::string> units) {
    ZamrelBoardSimOptions options;
    options.uuid = uuid;
    options.units = std::move(units);
    options.rate_hz = 50;
    options.link_path = folder.file(uuid);
    boards[uuid] = start_board(options);
  };
  plug("A1", {"V", "mA"});
  plug("B2", {"mV", "A"});
  make_app({folder.file("A1"), folder.file("B2")});
  const ZamrelLivePanelDriver live(*win);
  const ZamrelWindowWidgets w = win->widgets();
  scan_and_wait();
  ASSERT_EQ(w.status_label->text(), "● Connected (V:2, I:2)");
  win->press_start_stop();
  ASSERT_TRUE(wait_until([&] { return stored_count("A1") >= 5 && stored_count("B2") >= 5; }, 20000));
  const QColor green = w.status_label->palette().color(QPalette::WindowText);
  EXPECT_TRUE(live.row_of("A1")->lost.isEmpty());

  boards.at("A1")->stop();
  ASSERT_TRUE(wait_until([&] { return !live.row_of("A1")->lost.isEmpty(); }, 20000));
  ASSERT_TRUE(wait_until([&] { return w.status_label->text() == "● Partial (V:1, I:1)"; }, 10000))
      << w.status_label->text().toStdString();
  EXPECT_EQ(w.status_label->palette().color(QPalette::WindowText), QColor("orange"));
  // Lost after its last sample and before what the other board sent since.
  double a1_last = 0;
  for (const SensorPtr& sensor : win->sensors()) {
    if (sensor->board_uuid() == "A1") a1_last = std::max(a1_last, win->history(sensor).time.back());
  }
  const QString lost = live.row_of("A1")->lost;
  ASSERT_TRUE(lost.startsWith("since ") && lost.endsWith(" s")) << lost.toStdString();
  const QString number = lost.mid(6, lost.size() - 8);
  EXPECT_EQ(number.indexOf('.'), number.size() - 3) << "two decimals: " << lost.toStdString();
  const std::size_t b2_at_loss = stored_count("B2");
  ASSERT_TRUE(wait_until([&] { return stored_count("B2") >= b2_at_loss + 5; }, 20000));
  double b2_last = 0;
  for (const SensorPtr& sensor : win->sensors()) {
    if (sensor->board_uuid() == "B2") b2_last = std::max(b2_last, win->history(sensor).time.back());
  }
  EXPECT_GE(number.toDouble(), a1_last - 0.005);
  EXPECT_LE(number.toDouble(), b2_last);
  EXPECT_EQ(live.row_of("A1")->voltage, "--");
  EXPECT_TRUE(live.row_of("B2")->lost.isEmpty());
  EXPECT_TRUE(shows_numbers(*live.row_of("B2")));

  plug("A1", {"V", "mA"});
  ASSERT_TRUE(wait_until([&] { return shows_numbers(*live.row_of("A1")); }, 30000))
      << win->messages().join('\n').toStdString();
  EXPECT_TRUE(live.row_of("A1")->lost.isEmpty());
  ASSERT_TRUE(wait_until([&] { return w.status_label->text() == "● Connected (V:2, I:2)"; }, 10000))
      << w.status_label->text().toStdString();
  EXPECT_EQ(w.status_label->palette().color(QPalette::WindowText), green);
  win->press_start_stop();
}

// The first board leaves between runs and a scan finds only the other: its
// millivolts and amperes stand under its own units, never under the units
// the first board had.
TEST_F(BoardRows, AfterTheFirstBoardLeavesTheOtherKeepsItsOwnUnits) {
  bench.start({{"A1", {"Voltage", "Current"}, {"V", "mA"}}, {"B2", {"Voltage", "Current"}, {"mV", "A"}}});
  make_app(bench.ports());
  const ZamrelLivePanelDriver live(*win);
  scan_and_wait();
  run_until_shown(5);
  win->press_start_stop();
  bench["A1"].stop();
  scan_and_wait();
  const std::optional<ZamrelLiveRowText> b2 = live.row_of("B2");
  ASSERT_TRUE(b2);
  EXPECT_EQ(b2->voltage_unit, "mV");
  EXPECT_EQ(b2->current_unit, "A");
  EXPECT_NEAR(b2->voltage.toDouble(), 3300, 100) << b2->voltage.toStdString();
  // Whether the scan keeps the board that left as lost or drops it, no row
  // shows B2's numbers under A1's units.
  for (std::size_t k = 0; k < live.row_count(); ++k) {
    const ZamrelLiveRowText row = live.row(k);
    if (row.voltage_unit == "V")
      EXPECT_TRUE(row.voltage == "--" || row.voltage.toDouble() < 100) << row.voltage.toStdString();
  }
  win->press_start_stop();
  ASSERT_TRUE(win->is_running());
  ASSERT_TRUE(wait_until([&] { return live.row_of("B2")->voltage != b2->voltage; }, 20000));
  EXPECT_NEAR(live.row_of("B2")->voltage.toDouble(), 3300, 100);
  win->press_start_stop();
}

}  // namespace
