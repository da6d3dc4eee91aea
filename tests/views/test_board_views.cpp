// The views with several simulated boards on real pseudo-terminals, in
// different units (A1 in V and mA, B2 in mV and A, a Voltage-only C3 and a
// Current-only D4), each on a steady circuit of its own so that every
// board's readings are told apart by their values: each board's lines, the
// boards drawn, the table's board, a stretch's figures per board.
#include <qcustomplot.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plot/zamrel_corner_table.h"
#include "plot/zamrel_dense_graph.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/stretch_driver.h"
#include "support/driver/table_driver.h"
#include "support/scratch_folder.h"
#include "support/window_fixture.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_texts.h"
#include "views/zamrel_board_line.h"

namespace board_views {
namespace {

using Strings = std::vector<std::string>;

struct BoardSetup {
  const char* uuid;
  std::vector<std::string> types;
  std::vector<std::string> units;
  double emf_v;  // its circuit's source: the board's readings tell it apart
};

// Each board on a steady circuit of its own, 10 Ω across a source of
// `emf_v` behind 4.7 Ω: A1 reads 3.40 V and 340 mA, B2 6.80 V and 680 mA,
// C3 10.2 V, D4 1020 mA, whatever unit each sends them in.
const BoardSetup kA1{"A1", {"Voltage", "Current"}, {"V", "mA"}, 5.0};
const BoardSetup kB2{"B2", {"Voltage", "Current"}, {"mV", "A"}, 10.0};
const BoardSetup kC3{"C3", {"Voltage"}, {"V"}, 15.0};
const BoardSetup kD4{"D4", {"Current"}, {"mA"}, 15.0};

double volts_of(const BoardSetup& b) { return b.emf_v * 10.0 / 14.7; }
double milliamps_of(const BoardSetup& b) { return b.emf_v / 14.7 * 1000.0; }

class BoardViews : public WindowTest {
 protected:
  void start_boards(const std::vector<BoardSetup>& setups) {
    std::vector<std::string> ports;
    for (const BoardSetup& setup : setups) {
      ZamrelBoardSimOptions options;
      options.uuid = setup.uuid;
      options.types = setup.types;
      options.units = setup.units;
      options.noise = 0;
      options.circuit = std::make_shared<ZamrelSimCircuit>(ZamrelSimCircuitOptions{setup.emf_v, 4.7, 10.0, 10.0, 60.0});
      auto board = start_board(options);
      ports.push_back(board->device_path());
      boards[setup.uuid] = std::move(board);
    }
    make_app(ports);
    win->window()->resize(1400, 900);
    w = win->widgets();
    scan_and_wait();
  }

  // Starts the run and waits until every board's lines hold `samples`.
  void run_until_every_line_has(std::size_t samples, const std::vector<BoardSetup>& setups) {
    w.start_btn->click();
    ASSERT_TRUE(win->is_running()) << win->messages().join('\n').toStdString();
    ASSERT_TRUE(wait_until(
        [&] {
          for (const BoardSetup& setup : setups) {
            for (const std::string& type : setup.types) {
              const ZamrelDenseGraph* line =
                  type == "Voltage" ? monitor().voltage_line(setup.uuid) : monitor().current_line(setup.uuid);
              if (!line || line->sample_count() < samples) return false;
            }
          }
          return true;
        },
        20000));
  }

  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelTableDriver table() const { return ZamrelTableDriver(*win); }
  ZamrelInspectionDriver inspection() const { return ZamrelInspectionDriver(*win); }
  ZamrelStretchDriver stretch() const { return ZamrelStretchDriver(*win); }

  static bool all_near(const ZamrelDenseGraph* line, double value) {
    if (!line || line->sample_count() == 0) return false;
    for (std::size_t k = 0; k < line->sample_count(); ++k) {
      if (std::abs(line->sample(k).value - value) > 0.01 * std::abs(value)) return false;
    }
    return true;
  }

  std::map<std::string, std::unique_ptr<ZamrelBoardSim>> boards;
  ZamrelWindowWidgets w;
};

// Two boards in different units: each board's two lines on the twin axes
// in volts and milliamperes, named after their board; the table shows the
// first board's pairs, another on request; a click on a point of the other
// board's line shows that board's rows, the point's row selected.
TEST_F(BoardViews, TwoBoardsEachDrawTheirOwnLinesAndTheTableShowsOneBoard) {
  start_boards({kB2, kA1});  // the order of the ports is not the boards' order
  ASSERT_NO_FATAL_FAILURE(run_until_every_line_has(12, {kA1, kB2}));

  EXPECT_EQ(monitor().lined_boards(), (Strings{"A1", "B2"}));
  EXPECT_EQ(monitor().legend(),
            (QStringList{"A1 Voltage (V)", "A1 Current (mA)", "B2 Voltage (V)", "B2 Current (mA)"}));
  EXPECT_TRUE(monitor().legend_under_the_axes());
  // Each line its own board's readings, all in volts and milliamperes.
  for (const BoardSetup& b : {kA1, kB2}) {
    SCOPED_TRACE(b.uuid);
    EXPECT_TRUE(all_near(monitor().voltage_line(b.uuid), volts_of(b)));
    EXPECT_TRUE(all_near(monitor().current_line(b.uuid), milliamps_of(b)));
    EXPECT_EQ(monitor().voltage_line(b.uuid)->valueAxis(), w.canvas->yAxis);
    EXPECT_EQ(monitor().current_line(b.uuid)->valueAxis(), w.canvas->yAxis2);
  }
  // Each board's pair of colours.
  EXPECT_NE(monitor().voltage_line("A1")->pen().color(), monitor().voltage_line("B2")->pen().color());
  EXPECT_NE(monitor().current_line("A1")->pen().color(), monitor().current_line("B2")->pen().color());

  EXPECT_TRUE(monitor().board_boxes_shown());
  EXPECT_EQ(monitor().board_boxes(), (QStringList{"A1", "B2"}));
  w.button_rb->click();  // they choose the Monitor graph's boards
  EXPECT_FALSE(monitor().board_boxes_shown());
  EXPECT_TRUE(table().board_choice_shown());
  w.monitor_rb->click();
  EXPECT_TRUE(monitor().board_boxes_shown());
  EXPECT_TRUE(table().board_choice_shown());
  EXPECT_EQ(table().board_choices(), (QStringList{"A1", "B2"}));
  EXPECT_EQ(table().board_shown(), "A1");

  w.start_btn->click();  // Stop: the lines and the table hold every sample
  ASSERT_FALSE(win->is_running());
  // Row k of the table is pair k of its board, whichever board it shows.
  const auto expect_rows_of = [&](const std::string& uuid) {
    SCOPED_TRACE(uuid);
    const ZamrelDenseGraph* v = monitor().voltage_line(uuid);
    const ZamrelDenseGraph* i = monitor().current_line(uuid);
    const int pairs = std::min(v->dataCount(), i->dataCount());
    ASSERT_EQ(table().row_count(), pairs);
    for (int k = 0; k < pairs; ++k) {
      ASSERT_EQ(table().row(k), (ZamrelTableDriver::Row{v->sample(k).key, v->sample(k).value, i->sample(k).value})) << k;
    }
  };
  expect_rows_of("A1");
  table().choose_board("B2");
  EXPECT_EQ(table().board(), "B2");
  expect_rows_of("B2");
  table().choose_board("A1");
  expect_rows_of("A1");

  // A click on B2's newest current point: the table turns to B2 with its row.
  ASSERT_TRUE(monitor().settle_and_draw());
  const int k = monitor().current_line("B2")->dataCount() - 1;
  const QCPGraphData p = monitor().current_line("B2")->sample(static_cast<std::size_t>(k));
  inspection().click(ZamrelInspectionDriver::pixel_of(monitor().current_line("B2"), p.key, p.value));
  EXPECT_EQ(table().board_shown(), "B2");
  expect_rows_of("B2");
  EXPECT_EQ(table().selected_rows(), std::vector<int>{k});
  ASSERT_TRUE(inspection().current_line_marker());
  EXPECT_EQ(inspection().current_line_marker()->data()->at(0)->value, p.value);
}

// The check boxes choose the boards drawn; the value axes fit those alone;
// a board taken off stays off across a scan, by its UUID.
TEST_F(BoardViews, TheBoardsDrawnAreChosenKeptAcrossAScanAndFitTheAxes) {
  start_boards({kA1, kB2});
  ASSERT_NO_FATAL_FAILURE(run_until_every_line_has(8, {kA1, kB2}));
  EXPECT_TRUE(w.canvas->yAxis->range().contains(volts_of(kB2)));
  EXPECT_TRUE(w.canvas->yAxis2->range().contains(milliamps_of(kB2)));

  const std::size_t shown = monitor().voltage_line("B2")->sample_count();
  monitor().click_board_box("B2");
  EXPECT_FALSE(monitor().board_drawn("B2"));
  EXPECT_EQ(monitor().lined_boards(), Strings{"A1"});
  EXPECT_EQ(monitor().legend(), (QStringList{"A1 Voltage (V)", "A1 Current (mA)"}));
  EXPECT_FALSE(monitor().legend_under_the_axes());
  // The axes fit A1's lines, far from B2's readings.
  EXPECT_TRUE(w.canvas->yAxis->range().contains(volts_of(kA1)));
  EXPECT_FALSE(w.canvas->yAxis->range().contains(volts_of(kB2)));
  EXPECT_FALSE(w.canvas->yAxis2->range().contains(milliamps_of(kB2)));
  // Its readings go on meanwhile; drawn again, its line holds them too.
  ASSERT_TRUE(wait_until([&] { return monitor().voltage_line("A1")->sample_count() > shown + 3; }, 10000));
  monitor().click_board_box("B2");
  EXPECT_EQ(monitor().lined_boards(), (Strings{"A1", "B2"}));
  EXPECT_TRUE(all_near(monitor().voltage_line("B2"), volts_of(kB2)));
  EXPECT_GT(monitor().voltage_line("B2")->sample_count(), shown + 2);
  EXPECT_TRUE(w.canvas->yAxis->range().contains(volts_of(kB2)));

  monitor().click_board_box("B2");
  w.start_btn->click();
  ASSERT_FALSE(win->is_running());
  scan_and_wait();
  EXPECT_EQ(monitor().board_boxes(), (QStringList{"A1", "B2"}));
  EXPECT_FALSE(monitor().board_drawn("B2"));
  EXPECT_TRUE(monitor().board_drawn("A1"));
  ASSERT_NO_FATAL_FAILURE(run_until_every_line_has(3, {kA1}));
  EXPECT_EQ(monitor().lined_boards(), Strings{"A1"});
}

// Four boards, a Voltage-only and a Current-only among them: a line for
// each sensor, none for a sensor a board lacks; the legend under the axes
// names each line; the table of a board without both sensors has no rows; a
// stretch has a block of figures per board, and each log line names its
// board.
TEST_F(BoardViews, FourBoardsDrawALinePerSensorAndAStretchHasFourBlocks) {
  start_boards({kD4, kC3, kB2, kA1});
  ASSERT_NO_FATAL_FAILURE(run_until_every_line_has(10, {kA1, kB2, kC3, kD4}));
  w.start_btn->click();
  ASSERT_FALSE(win->is_running());

  EXPECT_EQ(monitor().lined_boards(), (Strings{"A1", "B2", "C3", "D4"}));
  EXPECT_EQ(monitor().legend(), (QStringList{"A1 Voltage (V)", "A1 Current (mA)", "B2 Voltage (V)", "B2 Current (mA)",
                                             "C3 Voltage (V)", "D4 Current (mA)"}));
  EXPECT_TRUE(all_near(monitor().voltage_line("C3"), volts_of(kC3)));
  EXPECT_TRUE(all_near(monitor().current_line("D4"), milliamps_of(kD4)));
  for (const ZamrelDenseGraph* missing : {monitor().current_line("C3"), monitor().voltage_line("D4")}) {
    EXPECT_EQ(missing->sample_count(), 0u);
    EXPECT_FALSE(missing->visible());
  }
  // The legend keeps to its row: every entry inside the canvas, none over the axes.
  ASSERT_TRUE(monitor().settle_and_draw());
  const QRect legend = w.canvas->legend->outerRect();
  EXPECT_TRUE(w.canvas->rect().contains(legend)) << legend.width() << " x " << legend.height();
  EXPECT_FALSE(legend.intersects(w.canvas->axisRect()->rect()));
  // Two rows of four, and its box no taller than they are.
  EXPECT_EQ(w.canvas->legend->rowCount(), 2);
  EXPECT_LE(legend.height(), 2 * w.canvas->legend->item(0)->minimumOuterSizeHint().height() +
                                 w.canvas->legend->rowSpacing() + w.canvas->legend->margins().top() +
                                 w.canvas->legend->margins().bottom() + 1);

  for (const char* uuid : {"C3", "D4"}) {
    table().choose_board(uuid);
    EXPECT_EQ(table().row_count(), 0) << uuid;
  }
  table().choose_board("B2");
  EXPECT_GT(table().row_count(), 0);

  const QRect area = w.canvas->axisRect()->rect();
  const QStringList before = win->messages();
  stretch().drag(QPointF(area.left() + 2, area.center().y()), QPointF(area.right() - 2, area.center().y()));
  ASSERT_TRUE(stretch().figures());
  const QStringList lines = win->messages().mid(before.size());
  ASSERT_EQ(lines.size(), 1 + 4 * 5) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith("Stretch: ")) << lines[0].toStdString();
  const QStringList words = {"Voltage: ", "Current: ", "Charge: ", "Energy: ", "Mean power: "};
  int at = 1;
  for (const char* uuid : {"A1", "B2", "C3", "D4"}) {
    for (const QString& word : words) {
      EXPECT_TRUE(lines[at].startsWith(QString(uuid) + " " + word)) << lines[at].toStdString();
      ++at;
    }
  }
  EXPECT_TRUE(lines[1 + 2 * 5 + 1].startsWith("C3 Current: samples 0,")) << lines[12].toStdString();
  EXPECT_TRUE(lines[1 + 3 * 5].startsWith("D4 Voltage: samples 0,")) << lines[16].toStdString();
  // The box: a pair of columns per board under its caption.
  const std::vector<QStringList>& rows = stretch().table()->rows();
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[2], (QStringList{"", "A1", "", "B2", "", "C3", "", "D4", ""}));
  EXPECT_EQ(rows[3].size(), 9);
  EXPECT_EQ(rows[4][5], QString::number(monitor().voltage_line("C3")->sample_count()));
  EXPECT_EQ(rows[4][6], "0");
  // Inside the axes whatever its width.
  EXPECT_TRUE(QRectF(area).contains(stretch().table()->box())) << stretch().table()->box().width();
}

// A board unplugged during a run and plugged back on the same link: its
// lines stop where its samples stopped and go on after its return without
// a stroke across the gap; the other board's lines are whole.
TEST_F(BoardViews, ABoardsLinesAreNotDrawnAcrossItsGap) {
  ScratchFolder folder;
  const auto plug = [&](const BoardSetup& setup) {
    ZamrelBoardSimOptions options;
    options.uuid = setup.uuid;
    options.units = setup.units;
    options.noise = 0;
    options.rate_hz = 50;
    options.circuit = std::make_shared<ZamrelSimCircuit>(ZamrelSimCircuitOptions{setup.emf_v, 4.7, 10.0, 10.0, 60.0});
    options.link_path = folder.file(setup.uuid);
    boards[setup.uuid] = start_board(options);
  };
  plug(kA1);
  plug(kB2);
  make_app({folder.file("A1"), folder.file("B2")});
  w = win->widgets();
  win->window()->resize(1400, 900);
  scan_and_wait();
  ASSERT_NO_FATAL_FAILURE(run_until_every_line_has(10, {kA1, kB2}));

  boards.at("A1")->stop();
  ASSERT_TRUE(wait_until([&] { return win->messages().filter("[WARNING] Lost connection to").size() == 1; }, 20000));
  // Every sample before the loss: the history grows no more until the return.
  std::size_t before = 0;
  for (const SensorPtr& sensor : win->sensors()) {
    if (sensor->uid == "A1_Voltage") before = win->history(sensor).value.size();
  }
  ASSERT_GT(before, 0u);
  plug(kA1);  // the link's name again, a new terminal behind it
  ASSERT_TRUE(wait_until([&] { return monitor().voltage_line("A1")->sample_count() > before + 10; }, 30000))
      << win->messages().join('\n').toStdString();
  w.start_btn->click();
  ASSERT_FALSE(win->is_running());

  ASSERT_TRUE(monitor().settle_and_draw());
  const auto unjoined = [&](const ZamrelDenseGraph* line) {
    std::vector<int> firsts;
    for (const ZamrelDenseGraph::Column& c : line->pixel_columns()) {
      if (!c.joined) firsts.push_back(c.first);
    }
    return firsts;
  };
  // One break each, at the first sample after the return.
  EXPECT_EQ(unjoined(monitor().voltage_line("A1")), std::vector<int>{static_cast<int>(before)});
  EXPECT_EQ(unjoined(monitor().current_line("A1")).size(), 1u);
  EXPECT_TRUE(unjoined(monitor().voltage_line("B2")).empty());
  EXPECT_TRUE(unjoined(monitor().current_line("B2")).empty());

  // Four lines at the window's first size: the legend's one row is all of
  // its box, inside the canvas and clear of the axes.
  win->window()->resize(1200, 800);
  ASSERT_TRUE(monitor().settle_and_draw());
  const QCPLegend* legend = w.canvas->legend;
  EXPECT_EQ(legend->rowCount(), 1);
  EXPECT_LE(legend->outerRect().height(), legend->item(0)->minimumOuterSizeHint().height() + legend->margins().top() +
                                               legend->margins().bottom() + 1);
  EXPECT_TRUE(w.canvas->rect().contains(legend->outerRect())) << legend->outerRect().bottom();
  EXPECT_FALSE(legend->outerRect().intersects(w.canvas->axisRect()->rect()));
}

// A log line naming its board reads in its language's direction: a Latin
// caption first in English, after the label as an isolate in Hebrew, where
// the line must still read right to left.
TEST(BoardLine, NamesTheBoardAndKeepsTheLinesDirection) {
  struct Case {
    const char* language;
    std::string line, named;
    bool right_to_left;
  };
  const std::string saved = current_language;
  for (const Case& c : {Case{"en", "Voltage: samples 3", "A1 Voltage: samples 3", false},
                        Case{"he", "\u05de\u05ea\u05d7: 3", "\u05de\u05ea\u05d7 \u2068A1\u2069: 3", true},
                        Case{"he", "no label", "\u2068A1\u2069 no label", false}}) {
    current_language = c.language;
    const std::string named = line_naming_board("A1", c.line);
    EXPECT_EQ(named, c.named) << c.language;
    // As the log panel shows it, after its time stamp.
    EXPECT_EQ(QString::fromStdString("[00:00:00] " + named).isRightToLeft(), c.right_to_left) << named;
  }
  current_language = saved;
}

}  // namespace
}  // namespace board_views
