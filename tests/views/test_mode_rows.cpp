// Mode switches during a run with a streaming board that presses its button:
// the table holds the shown mode's rows, so row k is point k in both modes.
#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>

#include "support/window_fixture.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

class ModeRows : public WindowTest {
 protected:
  void click(const QPointF& at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent event(type, at, app->canvas->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
      QApplication::sendEvent(app->canvas, &event);
    }
  }
  std::vector<int> selected_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : app->data_table->selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
  }
  static QPointF marker_point(QCPGraph* marker) {
    return marker ? QPointF(marker->data()->at(0)->key, marker->data()->at(0)->value) : QPointF(-1e9, -1e9);
  }
  std::size_t samples(const SensorPtr& sensor) {
    ZamrelLinkLock guard(app->serial_manager->lock);
    return sensor->data_history.value.size();
  }
  void draw() { app->canvas->replot(QCustomPlot::rpImmediateRefresh); }

  // Monitor mode: one row per pair of the lines, row k holding pair k, and a
  // row and a click each select the same sample.
  void expect_monitor_rows(const char* when) {
    SCOPED_TRACE(when);
    const ZamrelDenseGraph* v = app->plot->line_voltage;
    const ZamrelDenseGraph* i = app->plot->line_current;
    const int pairs = std::min(v->dataCount(), i->dataCount());
    ASSERT_GT(pairs, 2);
    ASSERT_EQ(app->table_model->rowCount(), pairs);
    for (int k = 0; k < pairs; ++k) {
      const auto row = app->table_model->row(k);
      ASSERT_EQ(row, (ZamrelTableModel::Row{v->sample(k).key, v->sample(k).value, i->sample(k).value})) << k;
    }
    draw();
    for (int k : {0, pairs / 2, pairs - 1}) {
      app->data_table->selectRow(k);
      EXPECT_EQ(marker_point(app->selected_point_marker), QPointF(v->sample(k).key, v->sample(k).value)) << k;
      app->_clear_point_selection();
    }
    // A click on a point selects its row. The last pair's point is the
    // newest one, nearest the right edge, which no other point hides.
    const int k = pairs - 1;
    click({app->canvas->xAxis->coordToPixel(v->sample(k).key), app->canvas->yAxis->coordToPixel(v->sample(k).value)});
    EXPECT_EQ(selected_rows(), std::vector<int>{k});
    app->_clear_point_selection();
  }

  // Button mode: one row per captured point, in capture order.
  void expect_button_rows(const char* when) {
    SCOPED_TRACE(when);
    const std::size_t points = app->vi_data.voltage.size();
    ASSERT_EQ(app->table_model->rowCount(), static_cast<int>(points));
    for (std::size_t k = 0; k < points; ++k) {
      const auto row = app->table_model->row(static_cast<int>(k));
      ASSERT_EQ(row[1], app->vi_data.voltage[k]) << k;
      ASSERT_EQ(row[2], app->vi_data.current[k]) << k;
      if (k > 0) ASSERT_GE(row[0], app->table_model->row(static_cast<int>(k) - 1)[0]) << k;
    }
    draw();
    for (std::size_t k = 0; k < points; ++k) {
      app->data_table->selectRow(static_cast<int>(k));
      // Swap ticked: current on x, voltage on y.
      EXPECT_EQ(marker_point(app->selected_point_marker), QPointF(app->vi_data.current[k], app->vi_data.voltage[k]))
          << k;
      app->_clear_point_selection();
    }
    // The scatter shows the points from the next capture on; a click on the
    // newest then selects its row.
    const std::size_t before = points;
    ASSERT_TRUE(wait_until(
        [&] {
          const std::size_t shown = app->vi_data.voltage.size();
          return shown > before && app->plot->scatter_vi && app->plot->scatter_vi->data()->size() == int(shown);
        },
        10000));
    draw();
    const std::size_t k = app->vi_data.voltage.size() - 1;
    click({app->canvas->xAxis->coordToPixel(app->vi_data.current[k]),
           app->canvas->yAxis->coordToPixel(app->vi_data.voltage[k])});
    EXPECT_EQ(selected_rows(), std::vector<int>{static_cast<int>(k)});
    app->_clear_point_selection();
  }
};

TEST_F(ModeRows, EverySwitchDuringARunShowsThatModesRowsAndKeepsEverything) {
  ZamrelBoardSimOptions options;
  options.button_period_s = 0.25;
  // A circuit whose points spread, so that a click finds the one it aims at.
  options.circuit = std::make_shared<ZamrelSimCircuit>(ZamrelSimCircuitOptions{5.0, 4.7, 8.0, 60.0, 2.0});
  auto board = start_board(options);
  make_app({board->device_path()});
  window->resize(1200, 800);
  scan_and_wait();
  SensorPtr voltage = app->serial_manager->get_voltage_sensor();
  SensorPtr current = app->serial_manager->get_current_sensor();
  app->start_btn->click();
  ASSERT_TRUE(app->is_running);
  ASSERT_TRUE(wait_until([&] { return app->table_model->rowCount() >= 10; }, 10000));
  app->_refresh_monitor();  // the table up with the lines
  expect_monitor_rows("first Monitor");

  app->button_rb->click();
  EXPECT_EQ(app->table_model->rowCount(), 0);
  ASSERT_TRUE(wait_until([&] { return app->vi_data.voltage.size() >= 3; }, 10000));
  expect_button_rows("first Button");
  const std::size_t captured = app->vi_data.voltage.size();

  app->monitor_rb->click();
  expect_monitor_rows("Monitor again, at once");
  // Then it grows by the refresh as usual.
  const int rows = app->table_model->rowCount();
  ASSERT_TRUE(wait_until([&] { return app->table_model->rowCount() > rows; }, 10000));
  app->_refresh_monitor();
  expect_monitor_rows("Monitor again, later");
  EXPECT_EQ(app->vi_data.voltage.size(), captured) << "no capture outside Button mode";

  app->button_rb->click();
  // The points of the first Button spell are all there, in their rows.
  ASSERT_GE(app->vi_data.voltage.size(), captured);
  expect_button_rows("Button again");

  app->start_btn->click();
  ASSERT_FALSE(app->is_running);
  // Nothing was dropped by the switches: every reading is a sample, every
  // press in Button mode a point with its row.
  EXPECT_EQ(samples(voltage), static_cast<std::size_t>(board->data_lines_sent("Voltage")));
  EXPECT_EQ(samples(current), static_cast<std::size_t>(board->data_lines_sent("Current")));
  EXPECT_EQ(app->table_model->rowCount(), static_cast<int>(app->vi_data.voltage.size()));
  app->monitor_rb->click();
  EXPECT_EQ(app->table_model->rowCount(), static_cast<int>(std::min(samples(voltage), samples(current))));
}

}  // namespace
