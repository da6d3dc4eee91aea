#include <qcustomplot.h>

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextEdit>
#include <random>

#include "app/zamrel_theme.h"
#include "support/window_fixture.h"
#include "views/zamrel_dense_graph.h"
#include "views/zamrel_table_model.h"

namespace {

class MonitorView : public WindowTest {
 protected:
  SensorPtr add_sensor(const std::string& type) {
    auto sensor = std::make_shared<ZamrelSensor>("/dev/null", "B7E2_" + type, type, nullptr, std::nullopt);
    std::lock_guard<std::mutex> guard(app->serial_manager->lock);
    app->serial_manager->sensors.set(sensor->uid, sensor);
    return sensor;
  }
  // As the data thread appends: sample k at 0.1 k s (current 5 ms later).
  void add_samples(const SensorPtr& sensor, int count) {
    std::lock_guard<std::mutex> guard(app->serial_manager->lock);
    for (int i = 0; i < count; ++i) {
      const auto k = static_cast<double>(sensor->data_history.time.size());
      const double offset = sensor->sensor_type == "Current" ? 0.005 : 0.0;
      sensor->add_data(0.1 * k + offset, sensor->sensor_type == "Current" ? 100.0 + k : 3.0 + 0.01 * k);
    }
  }
  // A Voltage and a Current sensor with the given numbers of samples.
  std::pair<SensorPtr, SensorPtr> add_board(int voltage_samples, int current_samples) {
    SensorPtr v = add_sensor("Voltage");
    SensorPtr i = add_sensor("Current");
    add_samples(v, voltage_samples);
    add_samples(i, current_samples);
    return {v, i};
  }
  QStringList row_text(int row) const {
    return {app->table_model->cell_text(row, 0), app->table_model->cell_text(row, 1),
            app->table_model->cell_text(row, 2)};
  }
  int rows() const { return app->table_model->rowCount(); }
  QCustomPlot* plot() const { return app->canvas; }
  QStringList messages() const {
    QStringList out;
    for (const QString& line : log_lines()) out << line.mid(11);
    return out;
  }
};

TEST_F(MonitorView, StartsWithTheEmptyMonitorLayout) {
  make_app();
  QCustomPlot* p = plot();
  EXPECT_EQ(app->plot->title->text(), "Voltage & Current vs Time");
  EXPECT_EQ(p->xAxis->label(), "Time (s)");
  EXPECT_EQ(p->yAxis->label(), "Voltage (V)");
  EXPECT_EQ(p->yAxis->labelColor(), QColor("#1f77b4"));
  EXPECT_EQ(p->yAxis->tickLabelColor(), QColor("#1f77b4"));
  ASSERT_EQ(app->plot->ax2, p->yAxis2);
  EXPECT_TRUE(p->yAxis2->visible());
  EXPECT_EQ(p->yAxis2->label(), "Current (mA)");
  EXPECT_EQ(p->yAxis2->labelColor(), QColor("#ff7f0e"));
  EXPECT_EQ(p->yAxis2->tickLabelColor(), QColor("#ff7f0e"));
  EXPECT_TRUE(p->xAxis->grid()->visible());
  EXPECT_EQ(p->xAxis->grid()->pen().color().alpha(), 77);  // alpha 0.3

  QCPGraph* v = app->plot->line_voltage;
  QCPGraph* i = app->plot->line_current;
  ASSERT_TRUE(v && i);
  EXPECT_TRUE(v->data()->isEmpty());
  EXPECT_EQ(v->pen().color(), QColor(Qt::blue));
  EXPECT_EQ(v->scatterStyle().shape(), QCPScatterStyle::ssCircle);
  EXPECT_EQ(v->lineStyle(), QCPGraph::lsLine);
  EXPECT_EQ(i->pen().color(), QColor("#ff7f0e"));
  EXPECT_EQ(i->scatterStyle().shape(), QCPScatterStyle::ssCircle);
  EXPECT_EQ(v->scatterStyle().size(), i->scatterStyle().size());
  EXPECT_EQ(i->valueAxis(), p->yAxis2);
  EXPECT_EQ(i->keyAxis(), p->xAxis);
  EXPECT_GT(i->layer()->index(), v->layer()->index());  // the current line lies above

  ASSERT_TRUE(p->legend->visible());
  ASSERT_EQ(p->legend->itemCount(), 2);
  EXPECT_EQ(p->legend->itemWithPlottable(v), p->legend->item(0));
  EXPECT_EQ(p->legend->itemWithPlottable(i), p->legend->item(1));
  EXPECT_EQ(v->name(), "Voltage (V)");
  EXPECT_EQ(i->name(), "Current (mA)");
  EXPECT_EQ(p->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignLeft);
}

struct ButtonLayoutCase {
  bool swap;
  const char* x_label;
  const char* y_label;
};

TEST_F(MonitorView, ButtonLayoutFollowsTheSwapFlag) {
  make_app();
  plot()->xAxis->setRange(5, 20);
  plot()->yAxis->setRange(3.29, 3.31);
  for (const ButtonLayoutCase& c : {ButtonLayoutCase{true, "Current (mA)", "Voltage (V)"},
                                    ButtonLayoutCase{false, "Voltage (V)", "Current (mA)"}}) {
    app->swap_axes_cb->setChecked(c.swap);
    app->button_rb->click();
    QCustomPlot* p = plot();
    EXPECT_EQ(p->xAxis->label(), c.x_label);
    EXPECT_EQ(p->yAxis->label(), c.y_label);
    EXPECT_EQ(p->yAxis->labelColor(), QColor(Qt::black));
    EXPECT_EQ(p->yAxis->tickLabelColor(), QColor(Qt::black));
    EXPECT_EQ(app->plot->title->text(), "V/I Characteristic (Button Mode)");
    EXPECT_EQ(app->plot->ax2, nullptr);
    EXPECT_FALSE(p->yAxis2->visible());
    EXPECT_FALSE(app->plot->line_voltage);
    QCPCurve* scatter = app->plot->scatter_vi;
    ASSERT_TRUE(scatter);
    EXPECT_TRUE(scatter->data()->isEmpty());
    EXPECT_EQ(scatter->lineStyle(), QCPCurve::lsNone);
    EXPECT_EQ(scatter->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_GT(scatter->scatterStyle().size(), app->plot->points_to_pixels(4));
    EXPECT_EQ(scatter->scatterStyle().brush().color().green(), 0x80);
    ASSERT_EQ(p->legend->itemCount(), 1);
    EXPECT_EQ(scatter->name(), "V/I");
    EXPECT_EQ(p->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignRight);
    EXPECT_TRUE(p->xAxis->grid()->visible());
    EXPECT_EQ(p->xAxis->range(), QCPRange(0, 1));  // nothing of the time graph's limits is left
    EXPECT_EQ(p->yAxis->range(), QCPRange(0, 1));
    app->monitor_rb->click();
  }
}

TEST_F(MonitorView, TableTakesAtMostTwentyPairsAPass) {
  make_app();
  auto [v, i] = add_board(30, 25);
  app->is_running = true;

  app->_plot_refresh_pass();
  ASSERT_EQ(rows(), 20);
  EXPECT_EQ(row_text(0), (QStringList{"0.00", "3.00", "100.0"}));
  EXPECT_EQ(row_text(19), (QStringList{"1.90", "3.19", "119.0"}));
  app->_plot_refresh_pass();
  ASSERT_EQ(rows(), 25);
  // The time column is the voltage sample's; values paired by index.
  EXPECT_EQ(row_text(24), (QStringList{"2.40", "3.24", "124.0"}));
  app->_plot_refresh_pass();
  EXPECT_EQ(rows(), 25);
  EXPECT_EQ(app->plot->line_voltage->data()->size(), 30);
  EXPECT_EQ(app->plot->line_current->data()->size(), 25);
  EXPECT_GT(plot()->xAxis->range().upper, 2.9);
  EXPECT_TRUE(plot()->yAxis->range().contains(3.0) && plot()->yAxis->range().contains(3.29));
  EXPECT_TRUE(plot()->yAxis2->range().contains(100.0) && plot()->yAxis2->range().contains(124.0));
  // The newest row is in view.
  QTableView* table = app->data_table;
  EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(app->table_model->index(24, 0))));

  add_samples(i, 10);
  app->_plot_refresh_pass();
  EXPECT_EQ(rows(), 30);
  EXPECT_EQ(app->plot->line_current->data()->size(), 35);
}

TEST_F(MonitorView, VoltageAloneDrawsItsLineAndAddsNoRows) {
  make_app();
  SensorPtr v = add_sensor("Voltage");
  add_samples(v, 12);
  app->is_running = true;
  app->_plot_refresh_pass();
  EXPECT_EQ(app->plot->line_voltage->data()->size(), 12);
  EXPECT_TRUE(app->plot->line_current->data()->isEmpty());
  EXPECT_EQ(rows(), 0);
}

TEST_F(MonitorView, RowsOfCapturesShiftWhereSamplesContinue) {
  make_app();
  app->table_model->append_rows({{1.5, 3.3, 120.0}, {2.5, 3.4, 121.0}, {3.5, 3.5, 122.0}});
  auto [v, i] = add_board(10, 10);
  app->is_running = true;
  app->_plot_refresh_pass();
  ASSERT_EQ(rows(), 10);
  EXPECT_EQ(row_text(2), (QStringList{"3.50", "3.50", "122.0"}));
  EXPECT_EQ(row_text(3), (QStringList{"0.30", "3.03", "103.0"}));  // sample 3, not sample 0
  EXPECT_EQ(row_text(9), (QStringList{"0.90", "3.09", "109.0"}));
}

TEST_F(MonitorView, NothingChangesOutsideARunOrInButtonMode) {
  make_app();
  auto [v, i] = add_board(5, 5);
  app->_plot_refresh_pass();
  EXPECT_TRUE(app->plot->line_voltage->data()->isEmpty());
  app->is_running = true;
  app->button_rb->click();
  app->_plot_refresh_pass();
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(app->plot->scatter_vi->data()->isEmpty());
}

TEST_F(MonitorView, ModeSwitchRelaysTheGraphAndKeepsRowsAndHistories) {
  make_app();
  window->resize(1200, 800);
  auto [v, i] = add_board(8, 8);
  app->is_running = true;
  app->_plot_refresh_pass();
  ASSERT_EQ(rows(), 8);
  app->data_table->selectRow(2);
  app->show_linear_fit = true;
  set_button_style(app->linear_fit_btn, "warning");

  app->button_rb->click();
  run_events_for(50);
  EXPECT_EQ(app->mode, "button");
  EXPECT_TRUE(app->button_mode_frame->isVisible());
  auto x = [&](QWidget* w) { return w->mapTo(window.get(), QPoint(0, 0)).x(); };
  const int button_right = x(app->button_rb) + app->button_rb->width();
  EXPECT_EQ(x(app->swap_axes_cb) - button_right, 10);
  EXPECT_LT(x(app->linear_fit_btn), x(app->export_btn));
  EXPECT_EQ(messages().last(), "Mode changed to: BUTTON");
  EXPECT_FALSE(app->show_linear_fit);
  EXPECT_EQ(button_style(app->linear_fit_btn), "warning-outline");
  EXPECT_FALSE(app->data_table->selectionModel()->hasSelection());
  EXPECT_EQ(rows(), 8);
  EXPECT_TRUE(app->is_running);

  // Samples that arrive in Button mode show at the next pass after the switch back.
  add_samples(v, 5);
  add_samples(i, 5);
  app->monitor_rb->click();
  EXPECT_TRUE(app->plot->line_voltage->data()->isEmpty());  // the re-layout emptied the graph
  run_events_for(50);
  EXPECT_FALSE(app->button_mode_frame->isVisible());
  EXPECT_EQ(messages().last(), "Mode changed to: MONITOR");
  app->_plot_refresh_pass();
  EXPECT_EQ(app->plot->line_voltage->data()->size(), 13);
  EXPECT_EQ(rows(), 13);
  std::lock_guard<std::mutex> guard(app->serial_manager->lock);
  EXPECT_EQ(v->data_history.time.size(), 13u);
}

TEST_F(MonitorView, RefreshSurvivesAScanThatEmptiesTheRegistry) {
  make_app();
  auto [v, i] = add_board(6, 6);
  app->is_running = true;
  app->_plot_refresh_pass();
  {
    std::lock_guard<std::mutex> guard(app->serial_manager->lock);
    app->serial_manager->sensors.clear();
  }
  app->_plot_refresh_pass();
  EXPECT_EQ(app->plot->line_voltage->data()->size(), 6);  // lines keep what they had
  EXPECT_EQ(rows(), 6);

  // The refresh goes on by itself: a new scan's sensors show up.
  auto [v2, i2] = add_board(30, 30);
  EXPECT_TRUE(wait_until([&] { return rows() == 30; }, 2000));
  EXPECT_EQ(app->plot->line_voltage->data()->size(), 30);
}

// Exposes the sampled line of a dense graph for checking.
class OpenDenseGraph : public ZamrelDenseGraph {
 public:
  using ZamrelDenseGraph::ZamrelDenseGraph;
  QVector<QCPGraphData> line() const {
    QVector<QCPGraphData> out;
    getOptimizedLineData(&out, data()->constBegin(), data()->constEnd());
    return out;
  }
};

TEST(DenseGraph, EveryPixelColumnKeepsTheExtremesOfItsSamples) {
  QCustomPlot plot;
  plot.resize(400, 300);
  plot.replot(QCustomPlot::rpImmediateRefresh);  // lays the axes out
  auto* graph = new OpenDenseGraph(plot.xAxis, plot.yAxis);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  const auto check = [&](int count) {
    plot.xAxis->setRange(0, count);
    plot.yAxis->setRange(-10, 10);
    const QVector<QCPGraphData> drawn = graph->line();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_LT(drawn.size(), count / 10);  // sampled, not drawn point by point
    // Per pixel column of the key axis, drawn extremes equal the samples' extremes.
    std::map<int, std::pair<double, double>> samples, shown;
    auto put = [&](std::map<int, std::pair<double, double>>& m, const QCPGraphData& d) {
      const int column = static_cast<int>(plot.xAxis->coordToPixel(d.key));
      auto [it, fresh] = m.try_emplace(column, d.value, d.value);
      if (!fresh) it->second = {std::min(it->second.first, d.value), std::max(it->second.second, d.value)};
    };
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) put(samples, *it);
    for (const QCPGraphData& d : drawn) put(shown, d);
    double lo = 1e9, hi = -1e9, shown_lo = 1e9, shown_hi = -1e9;
    for (auto& [c, e] : samples) lo = std::min(lo, e.first), hi = std::max(hi, e.second);
    for (auto& [c, e] : shown) shown_lo = std::min(shown_lo, e.first), shown_hi = std::max(shown_hi, e.second);
    EXPECT_EQ(lo, shown_lo);
    EXPECT_EQ(hi, shown_hi);
    int mismatched = 0;
    for (auto& [c, e] : shown) {
      // A column drawn from one pixel-wide group can straddle two pixels; the
      // group's extremes then belong to one of the two neighbours.
      const auto in = [&](int col) { return samples.count(col) ? samples[col] : std::pair<double, double>{1e9, -1e9}; };
      const double s_lo = std::min({in(c - 1).first, in(c).first, in(c + 1).first});
      const double s_hi = std::max({in(c - 1).second, in(c).second, in(c + 1).second});
      if (e.first < s_lo || e.second > s_hi) ++mismatched;
    }
    EXPECT_EQ(mismatched, 0);
  };

  QVector<double> keys, values;
  for (int k = 0; k < 100000; ++k) keys << k, values << noise(rng);
  graph->addData(keys, values, true);
  check(100000);
  // The summary grows with the data and starts over when the data does.
  keys.clear(), values.clear();
  for (int k = 100000; k < 150000; ++k) keys << k, values << 3 * noise(rng);
  graph->addData(keys, values, true);
  check(150000);
  graph->data()->clear();
  keys.clear(), values.clear();
  for (int k = 0; k < 50000; ++k) keys << k, values << (k == 31337 ? 9.5 : noise(rng) * 0.1);
  graph->addData(keys, values, true);
  check(50000);
}

}  // namespace
