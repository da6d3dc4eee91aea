// Mode switches during a run with a streaming board that presses its button:
// the table holds the shown mode's rows, so row k is point k in both modes.
#include <qcustomplot.h>

#include <QRadioButton>

#include "plot/zamrel_dense_graph.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/driver/vi_driver.h"
#include "support/window_fixture.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

class ModeRows : public WindowTest {
 protected:
  ZamrelInspectionDriver inspection() const { return ZamrelInspectionDriver(*win); }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelTableDriver table() const { return ZamrelTableDriver(*win); }
  ZamrelViDriver vi() const { return ZamrelViDriver(*win); }
  QCustomPlot* canvas() const { return win->widgets().canvas; }

  static QPointF marker_point(QCPGraph* marker) {
    return marker ? QPointF(marker->data()->at(0)->key, marker->data()->at(0)->value) : QPointF(-1e9, -1e9);
  }
  std::size_t samples(const SensorPtr& sensor) { return win->history(sensor).value.size(); }
  void draw() { canvas()->replot(QCustomPlot::rpImmediateRefresh); }

  // Monitor mode: one row per pair of the lines, row k holding pair k, and a
  // row and a click each select the same sample.
  void expect_monitor_rows(const char* when) {
    SCOPED_TRACE(when);
    const ZamrelDenseGraph* v = monitor().voltage_line();
    const ZamrelDenseGraph* i = monitor().current_line();
    const int pairs = std::min(v->dataCount(), i->dataCount());
    ASSERT_GT(pairs, 2);
    ASSERT_EQ(table().row_count(), pairs);
    for (int k = 0; k < pairs; ++k) {
      const auto row = table().row(k);
      ASSERT_EQ(row, (ZamrelTableModel::Row{v->sample(k).key, v->sample(k).value, i->sample(k).value})) << k;
    }
    draw();
    for (int k : {0, pairs / 2, pairs - 1}) {
      table().select_row(k);
      EXPECT_EQ(marker_point(inspection().marker()), QPointF(v->sample(k).key, v->sample(k).value)) << k;
      inspection().clear_selection();
    }
    // A click on a point selects its row. The last pair's point is the
    // newest one, nearest the right edge, which no other point hides.
    const int k = pairs - 1;
    inspection().click(
        {canvas()->xAxis->coordToPixel(v->sample(k).key), canvas()->yAxis->coordToPixel(v->sample(k).value)});
    EXPECT_EQ(table().selected_rows(), std::vector<int>{k});
    inspection().clear_selection();
  }

  // Button mode: one row per captured point, in capture order.
  void expect_button_rows(const char* when) {
    SCOPED_TRACE(when);
    const ViData& vi_data = vi().points();
    const std::size_t points = vi_data.voltage.size();
    ASSERT_EQ(table().row_count(), static_cast<int>(points));
    for (std::size_t k = 0; k < points; ++k) {
      const auto row = table().row(static_cast<int>(k));
      ASSERT_EQ(row[1], vi_data.voltage[k]) << k;
      ASSERT_EQ(row[2], vi_data.current[k]) << k;
      if (k > 0) ASSERT_GE(row[0], table().row(static_cast<int>(k) - 1)[0]) << k;
    }
    draw();
    for (std::size_t k = 0; k < points; ++k) {
      table().select_row(static_cast<int>(k));
      // Swap ticked: current on x, voltage on y.
      EXPECT_EQ(marker_point(inspection().marker()), QPointF(vi_data.current[k], vi_data.voltage[k])) << k;
      inspection().clear_selection();
    }
    // The scatter shows the points from the next capture on; a click on the
    // newest then selects its row.
    const std::size_t before = points;
    ASSERT_TRUE(wait_until(
        [&] {
          const std::size_t shown = vi_data.voltage.size();
          return shown > before && vi().scatter_points() == int(shown);
        },
        10000));
    draw();
    const std::size_t k = vi_data.voltage.size() - 1;
    inspection().click(
        {canvas()->xAxis->coordToPixel(vi_data.current[k]), canvas()->yAxis->coordToPixel(vi_data.voltage[k])});
    EXPECT_EQ(table().selected_rows(), std::vector<int>{static_cast<int>(k)});
    inspection().clear_selection();
  }
};

TEST_F(ModeRows, EverySwitchDuringARunShowsThatModesRowsAndKeepsEverything) {
  ZamrelBoardSimOptions options;
  options.button_period_s = 0.25;
  // A circuit whose points spread, so that a click finds the one it aims at.
  options.circuit = std::make_shared<ZamrelSimCircuit>(ZamrelSimCircuitOptions{5.0, 4.7, 8.0, 60.0, 2.0});
  auto board = start_board(options);
  make_app({board->device_path()});
  const auto w = win->widgets();
  const ViData& vi_data = vi().points();
  win->window()->resize(1200, 800);
  scan_and_wait();
  SensorPtr voltage = win->voltage_sensor();
  SensorPtr current = win->current_sensor();
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  ASSERT_TRUE(wait_until([&] { return table().row_count() >= 10; }, 10000));
  table().catch_up_with_histories();  // the table up with the lines
  expect_monitor_rows("first Monitor");

  w.button_rb->click();
  EXPECT_EQ(table().row_count(), 0);
  ASSERT_TRUE(wait_until([&] { return vi_data.voltage.size() >= 3; }, 10000));
  expect_button_rows("first Button");
  const std::size_t captured = vi_data.voltage.size();

  w.monitor_rb->click();
  expect_monitor_rows("Monitor again, at once");
  // Then it grows by the refresh as usual.
  const int rows = table().row_count();
  ASSERT_TRUE(wait_until([&] { return table().row_count() > rows; }, 10000));
  table().catch_up_with_histories();
  expect_monitor_rows("Monitor again, later");
  EXPECT_EQ(vi_data.voltage.size(), captured) << "no capture outside Button mode";

  w.button_rb->click();
  // The points of the first Button spell are all there, in their rows.
  ASSERT_GE(vi_data.voltage.size(), captured);
  expect_button_rows("Button again");

  w.start_btn->click();
  ASSERT_FALSE(win->is_running());
  // Nothing was dropped by the switches: every reading is a sample, every
  // press in Button mode a point with its row.
  EXPECT_EQ(samples(voltage), static_cast<std::size_t>(board->data_lines_sent("Voltage")));
  EXPECT_EQ(samples(current), static_cast<std::size_t>(board->data_lines_sent("Current")));
  EXPECT_EQ(table().row_count(), static_cast<int>(vi_data.voltage.size()));
  w.monitor_rb->click();
  EXPECT_EQ(table().row_count(), static_cast<int>(std::min(samples(voltage), samples(current))));
}

}  // namespace
