// Button mode with several simulated boards on real pseudo-terminals, each
// pressing its own button: A1 in V and mA and B2 in mV and A, each on a
// circuit of its own (a source behind 4.7 Ω whose load swings), and a
// Voltage-only C3. A press captures its own board's readings; each board's
// points are its own, drawn in its colour; the table, the fit and the source
// line are the table's board's.
#include <qcustomplot.h>

#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "support/driver/inspection_driver.h"
#include "support/driver/table_driver.h"
#include "support/driver/vi_driver.h"
#include "support/window_fixture.h"

namespace board_captures {
namespace {

constexpr double kInternalOhm = 4.7;

struct BoardSetup {
  const char* uuid;
  std::vector<std::string> types;
  std::vector<std::string> units;
  double emf_v;
};
const BoardSetup kA1{"A1", {"Voltage", "Current"}, {"V", "mA"}, 5.0};
const BoardSetup kB2{"B2", {"Voltage", "Current"}, {"mV", "A"}, 10.0};
const BoardSetup kC3{"C3", {"Voltage"}, {"V"}, 15.0};

class BoardCaptures : public WindowTest {
 protected:
  void SetUp() override {
    std::vector<std::string> ports;
    for (const BoardSetup& setup : {kB2, kC3, kA1}) {
      ZamrelBoardSimOptions options;
      options.uuid = setup.uuid;
      options.types = setup.types;
      options.units = setup.units;
      options.noise = 0;
      options.rate_hz = 50;
      options.circuit =
          std::make_shared<ZamrelSimCircuit>(ZamrelSimCircuitOptions{setup.emf_v, kInternalOhm, 8.0, 60.0, 3.0});
      auto board = start_board(options);
      ports.push_back(board->device_path());
      boards[setup.uuid] = std::move(board);
    }
    make_app(ports);
    win->window()->resize(1400, 900);
    w = win->widgets();
    scan_and_wait();
    w.button_rb->click();
    w.start_btn->click();
    ASSERT_TRUE(win->is_running());
  }

  std::size_t samples_of(const std::string& uid) {
    for (const SensorPtr& sensor : win->sensors()) {
      if (sensor->uid == uid) return win->history(sensor).value.size();
    }
    return 0;
  }

  // A press of the board's button once it has sent a few more readings
  // (its load has moved on), and the end of the turn that handles it.
  void press(const char* uuid) {
    const std::size_t target = samples_of(std::string(uuid) + "_Voltage") + 6;
    ASSERT_TRUE(wait_until([&] { return samples_of(std::string(uuid) + "_Voltage") >= target; }, 10000)) << uuid;
    const QStringList before = win->messages();
    ASSERT_TRUE(boards.at(uuid)->press_button()) << uuid;
    ASSERT_TRUE(wait_until([&] { return win->messages().size() > before.size(); }, 10000)) << uuid;
    QCoreApplication::processEvents();
  }

  ZamrelViDriver vi() const { return ZamrelViDriver(*win); }
  ZamrelTableDriver table() const { return ZamrelTableDriver(*win); }

  // Every point of the board lies on its own source's line: V = emf - R·I
  // (noise-free readings, volts and milliamperes).
  static void expect_on_source(const ViData& points, const BoardSetup& b) {
    ASSERT_FALSE(points.voltage.empty()) << b.uuid;
    for (std::size_t k = 0; k < points.voltage.size(); ++k) {
      EXPECT_NEAR(points.voltage[k], b.emf_v - kInternalOhm * points.current[k] / 1000.0, 0.05) << b.uuid << " " << k;
      EXPECT_EQ(points.board[k], b.uuid);
    }
  }

  std::map<std::string, std::unique_ptr<ZamrelBoardSim>> boards;
  ZamrelWindowWidgets w;
};

TEST_F(BoardCaptures, EachPressCapturesItsOwnBoardAndTheTableFitAndSourceAreTheTablesBoard) {
  ASSERT_NO_FATAL_FAILURE(press("B2"));
  EXPECT_TRUE(win->messages().last().startsWith("Point added from B2: V=")) << win->messages().last().toStdString();
  ASSERT_EQ(vi().points_of("B2").voltage.size(), 1u);
  expect_on_source(vi().points_of("B2"), kB2);
  EXPECT_EQ(table().board_shown(), "A1");  // the first board's, which has none yet
  EXPECT_EQ(table().row_count(), 0);

  for (int k = 0; k < 3; ++k) ASSERT_NO_FATAL_FAILURE(press("A1"));
  ASSERT_NO_FATAL_FAILURE(press("B2"));
  ASSERT_NO_FATAL_FAILURE(press("C3"));
  EXPECT_EQ(win->messages().last(), "[ERROR] Need both Voltage and Current sensors!");
  EXPECT_EQ(vi().points().voltage.size(), 5u);  // every point, in the order of capture
  EXPECT_EQ(vi().points().board, (std::vector<std::string>{"B2", "A1", "A1", "A1", "B2"}));
  expect_on_source(vi().points_of("A1"), kA1);
  expect_on_source(vi().points_of("B2"), kB2);
  EXPECT_TRUE(vi().points_of("C3").voltage.empty());

  // The table lists A1's points, row k its point k.
  const ViData& a1 = vi().points_of("A1");
  ASSERT_EQ(table().row_count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(table().row(k), (ZamrelTableDriver::Row{a1.time[k], a1.voltage[k], a1.current[k]})) << k;
  }
  // Each board's points in its colour, under its name.
  ASSERT_TRUE(vi().scatter("A1") && vi().scatter("B2"));
  EXPECT_EQ(vi().scatter("A1")->data()->size(), 3);
  EXPECT_EQ(vi().scatter("B2")->data()->size(), 2);
  EXPECT_NE(vi().scatter("A1")->scatterStyle().brush().color(), vi().scatter("B2")->scatterStyle().brush().color());
  EXPECT_EQ(vi().legend(), (QStringList{"A1 V/I", "B2 V/I"}));

  // The fit and the source line are A1's and say so.
  w.linear_fit_btn->click();
  ASSERT_TRUE(vi().fit_line());
  EXPECT_TRUE(vi().fit_label().startsWith("A1: y = ")) << vi().fit_label().toStdString();
  const QRegularExpression source(QStringLiteral("^([AB][12]) Source: Voc = ([-0-9.]+) "));
  QRegularExpressionMatch m = source.match(win->messages().last());
  ASSERT_TRUE(m.hasMatch()) << win->messages().last().toStdString();
  EXPECT_EQ(m.captured(1), "A1");
  EXPECT_NEAR(m.captured(2).toDouble(), kA1.emf_v, 0.1);
  EXPECT_EQ(vi().legend(), (QStringList{"A1 V/I", "B2 V/I", vi().fit_label()}));

  // B2's rows, and its fit and source line, when the table shows B2.
  table().choose_board("B2");
  const ViData& b2 = vi().points_of("B2");
  ASSERT_EQ(table().row_count(), 2);
  EXPECT_EQ(table().row(1), (ZamrelTableDriver::Row{b2.time[1], b2.voltage[1], b2.current[1]}));
  EXPECT_TRUE(vi().fit_label().startsWith("B2: y = ")) << vi().fit_label().toStdString();
  m = source.match(win->messages().last());
  ASSERT_TRUE(m.hasMatch()) << win->messages().last().toStdString();
  EXPECT_EQ(m.captured(1), "B2");
  EXPECT_NEAR(m.captured(2).toDouble(), kB2.emf_v, 0.2);

  // A click on A1's second point shows A1's rows with that row selected.
  w.canvas->replot(QCustomPlot::rpImmediateRefresh);
  const auto p = vi().scatter("A1")->data()->at(1);
  ZamrelInspectionDriver(*win).click(ZamrelInspectionDriver::pixel_of(vi().scatter("A1"), p->key, p->value));
  EXPECT_EQ(table().board_shown(), "A1");
  EXPECT_EQ(table().row_count(), 3);
  EXPECT_EQ(table().selected_rows(), std::vector<int>{1});
  EXPECT_TRUE(vi().fit_label().startsWith("A1: y = "));
}

}  // namespace
}  // namespace board_captures
