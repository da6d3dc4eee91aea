#include <malloc.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "plot/zamrel_dense_graph.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/driver/vi_driver.h"
#include "support/settle_events.h"
#include "support/window_fixture.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"
#include "widgets/zamrel_theme.h"

namespace {

class MonitorView : public WindowTest {
 protected:
  SensorPtr add_sensor(const std::string& type, const std::string& uuid = "B7E2") {
    return win->add_sensor(type, {}, uuid);
  }
  // As the data thread appends: sample k at 0.1 k s (current 5 ms later).
  void add_samples(const SensorPtr& sensor, int count) {
    const auto first = win->history(sensor).time.size();
    for (std::size_t n = 0; n < static_cast<std::size_t>(count); ++n) {
      const auto k = static_cast<double>(first + n);
      const double offset = sensor->sensor_type == ZamrelSensorKind::current ? 0.005 : 0.0;
      win->add_sample(sensor, 0.1 * k + offset, sensor->sensor_type == ZamrelSensorKind::current ? 100.0 + k : 3.0 + 0.01 * k);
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
    ZamrelTableModel* model = win->widgets().table_model;
    return {model->cell_text(row, 0), model->cell_text(row, 1), model->cell_text(row, 2)};
  }
  int rows() const { return win->widgets().table_model->rowCount(); }
  QCustomPlot* plot() const { return win->widgets().canvas; }
  QStringList messages() const { return win->messages(); }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelViDriver vi() const { return ZamrelViDriver(*win); }
};

TEST_F(MonitorView, StartsWithTheEmptyMonitorLayout) {
  make_app();
  QCustomPlot* p = plot();
  EXPECT_EQ(monitor().title(), "Voltage & Current vs Time");
  EXPECT_EQ(p->xAxis->label(), "Time (s)");
  EXPECT_EQ(p->yAxis->label(), "Voltage (V)");
  EXPECT_EQ(p->yAxis->labelColor(), QColor("#1f77b4"));
  EXPECT_EQ(p->yAxis->tickLabelColor(), QColor("#1f77b4"));
  ASSERT_EQ(monitor().twin_axis(), p->yAxis2);
  EXPECT_TRUE(p->yAxis2->visible());
  EXPECT_EQ(p->yAxis2->label(), "Current (mA)");
  EXPECT_EQ(p->yAxis2->labelColor(), QColor("#ff7f0e"));
  EXPECT_EQ(p->yAxis2->tickLabelColor(), QColor("#ff7f0e"));
  EXPECT_TRUE(p->xAxis->grid()->visible());
  EXPECT_EQ(p->xAxis->grid()->pen().color().alpha(), 77);  // alpha 0.3

  QCPGraph* v = monitor().voltage_line();
  QCPGraph* i = monitor().current_line();
  ASSERT_TRUE(v && i);
  EXPECT_EQ(v->dataCount(), 0);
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

// The axis labels expected for one state of the swap box; ticked puts the current on x.
struct ButtonLayoutCase {
  bool swap;
  const char* x_label;
  const char* y_label;
};

TEST_F(MonitorView, ButtonLayoutFollowsTheSwapFlag) {
  make_app();
  auto w = win->widgets();
  plot()->xAxis->setRange(5, 20);
  plot()->yAxis->setRange(3.29, 3.31);
  for (const ButtonLayoutCase& c : {ButtonLayoutCase{true, "Current (mA)", "Voltage (V)"},
                                    ButtonLayoutCase{false, "Voltage (V)", "Current (mA)"}}) {
    w.swap_axes_cb->setChecked(c.swap);
    w.button_rb->click();
    QCustomPlot* p = plot();
    EXPECT_EQ(p->xAxis->label(), c.x_label);
    EXPECT_EQ(p->yAxis->label(), c.y_label);
    EXPECT_EQ(p->yAxis->labelColor(), QColor(Qt::black));
    EXPECT_EQ(p->yAxis->tickLabelColor(), QColor(Qt::black));
    EXPECT_EQ(monitor().title(), "V/I Characteristic (Button Mode)");
    EXPECT_EQ(monitor().twin_axis(), nullptr);
    EXPECT_FALSE(p->yAxis2->visible());
    EXPECT_FALSE(monitor().voltage_line());
    QCPCurve* scatter = vi().scatter();
    ASSERT_TRUE(scatter);
    EXPECT_TRUE(scatter->data()->isEmpty());
    EXPECT_EQ(scatter->lineStyle(), QCPCurve::lsNone);
    EXPECT_EQ(scatter->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_GT(scatter->scatterStyle().size(), monitor().points_to_pixels(4));
    EXPECT_EQ(scatter->scatterStyle().brush().color().green(), 0x80);
    ASSERT_EQ(p->legend->itemCount(), 1);
    EXPECT_EQ(scatter->name(), "V/I");
    EXPECT_EQ(p->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignRight);
    EXPECT_TRUE(p->xAxis->grid()->visible());
    EXPECT_EQ(p->xAxis->range(), QCPRange(0, 1));  // nothing of the time graph's limits is left
    EXPECT_EQ(p->yAxis->range(), QCPRange(0, 1));
    w.monitor_rb->click();
  }
}

// Each pass shows every pair up to the newest, however many arrived: at the
// boards' top rate thousands a pass, which a bound per pass left minutes behind.
TEST_F(MonitorView, EachPassShowsEveryPairUpToTheNewest) {
  make_app();
  auto w = win->widgets();
  win->window()->resize(1200, 800);
  auto [v, i] = add_board(6000, 5000);
  win->pretend_running(true);
  monitor().refresh_pass();
  ASSERT_EQ(rows(), 5000);
  EXPECT_EQ(row_text(0), (QStringList{"0.00", "3.00", "100.0"}));
  // The time column is the voltage sample's; values paired by index.
  EXPECT_EQ(row_text(4999), (QStringList{"499.90", "52.99", "5099.0"}));
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 6000);
  EXPECT_EQ(monitor().current_line()->dataCount(), 5000);
  EXPECT_GT(plot()->xAxis->range().upper, 599.9);
  EXPECT_TRUE(plot()->yAxis->range().contains(3.0) && plot()->yAxis->range().contains(62.99));
  EXPECT_TRUE(plot()->yAxis2->range().contains(100.0) && plot()->yAxis2->range().contains(5099.0));
  ZamrelSampleTable* table = w.data_table;
  const auto newest_in_view = [&] {
    return table->viewport()->rect().intersects(table->visualRect(w.table_model->index(rows() - 1, 0)));
  };
  EXPECT_TRUE(newest_in_view());

  // A selected row stays selected while the rows go on; the table still
  // follows the newest.
  table->selectRow(10);
  add_samples(i, 3000);
  monitor().refresh_pass();
  ASSERT_EQ(rows(), 6000);
  EXPECT_EQ(row_text(5999), (QStringList{"599.90", "62.99", "6099.0"}));
  EXPECT_TRUE(newest_in_view());
  const QModelIndexList selected = table->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.front().row(), 10);
  monitor().refresh_pass();
  EXPECT_EQ(rows(), 6000);  // a pass without new pairs adds none
  EXPECT_EQ(monitor().current_line()->dataCount(), 8000);

  // The refresh goes on by itself: a new scan's sensors show up, their
  // rows going on at the table's end.
  auto [v2, i2] = add_board(6500, 6500);
  EXPECT_TRUE(wait_until([&] { return rows() == 6500; }, 20000));
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 6500);
  EXPECT_TRUE(newest_in_view());
}

// Counts the replots a canvas runs while it lives; the canvas outlives it.
struct ReplotCounter {
  explicit ReplotCounter(QCustomPlot* plot)
      : connection(QObject::connect(plot, &QCustomPlot::afterReplot, plot, [this] { ++count; })) {}
  ~ReplotCounter() { QObject::disconnect(connection); }
  ReplotCounter(const ReplotCounter&) = delete;
  ReplotCounter& operator=(const ReplotCounter&) = delete;
  QMetaObject::Connection connection;
  int count = 0;
};

TEST_F(MonitorView, APassWithoutNewSamplesDrawsNothing) {
  make_app();
  auto w = win->widgets();
  auto [v, i] = add_board(10, 10);
  // The window's own first draws are over before counting: the plot has its
  // size, and a turn of the loop a while after the last draw has nothing to do.
  ASSERT_TRUE(wait_until([&] { return plot()->axisRect()->rect().width() > 300; }, 20000)) << "the plot is not laid out";
  ASSERT_TRUE(settle_events()) << "the window never finished its first draws";
  win->pretend_running(true);
  ReplotCounter replots(plot());
  monitor().refresh_pass();
  // Each frame is awaited, then a while more shows that no other follows it.
  ASSERT_TRUE(wait_until([&] { return replots.count >= 1; }, 10000));
  run_events_for(50);
  EXPECT_EQ(replots.count, 1);
  for (int pass = 0; pass < 5; ++pass) monitor().refresh_pass();
  run_events_for(50);
  EXPECT_EQ(replots.count, 1) << "passes that copied nothing redrew the graph";
  add_samples(v, 1);
  monitor().refresh_pass();
  ASSERT_TRUE(wait_until([&] { return replots.count >= 2; }, 10000));
  run_events_for(50);
  EXPECT_EQ(replots.count, 2);
  // After a re-layout the new lines get the copies at the next pass, new samples or not.
  w.button_rb->click();
  w.monitor_rb->click();
  const int after_relayout = replots.count;
  monitor().refresh_pass();
  ASSERT_TRUE(wait_until([&] { return replots.count >= after_relayout + 1; }, 10000));
  run_events_for(50);
  EXPECT_EQ(replots.count, after_relayout + 1);
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 11);
}

struct HostileLine {
  const char* name;
  std::function<double(int)> value;  // sample k of 100 thousand
};

// Heap in use, mapped blocks included.
std::size_t heap_in_use() {
  // glibc serves large requests from mapped blocks, which uordblks leaves out and hblkhd counts.
  // Without the second term a huge point buffer would go unnoticed.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST_F(MonitorView, HostileReadingsDrawInBoundedTimeAndMemory) {
  constexpr int kSamples = 100000;
  const double next_to_3_3 = std::nextafter(3.3, 4.0);
  const std::vector<HostileLine> lines = {
      {"alternating adjacent doubles", [&](int k) { return k % 2 ? next_to_3_3 : 3.3; }},
      {"constant", [](int) { return 3.3; }},
      {"1e300", [](int) { return 1e300; }},
      {"-1e300", [](int) { return -1e300; }},
      {"1e-300", [](int) { return 1e-300; }},
      {"1.48e-258 next to -1.54e+275", [](int k) { return k == kSamples / 2 ? -1.54e+275 : 1.48e-258; }},
      {"a jump by 1e12", [](int k) { return k < kSamples / 2 ? 3.3 : 3.3 + 1e12; }},
      {"the largest doubles", [](int k) { return k % 2 ? 1.7e308 : -1.7e308; }},
  };
  make_app();
  SensorPtr v = add_sensor("Voltage");
  SensorPtr i = add_sensor("Current");
  ASSERT_TRUE(wait_until([&] { return plot()->axisRect()->rect().width() > 300; }, 20000)) << "the plot is not laid out";
  for (const HostileLine& line : lines) {
    SCOPED_TRACE(line.name);
    win->clear_points();
    win->pretend_running(true);
    {
      std::vector<double> values, times;
      for (int k = 0; k < kSamples; ++k) values.push_back(line.value(k)), times.push_back(0.04 * k);
      win->set_history(v, values, times);
      for (double& t : times) t += 0.01;
      win->set_history(i, values, times);
    }
    const std::size_t heap_before = heap_in_use();
    // The pass and the frame end, however long they take: the speed is the
    // benchmark's.
    ReplotCounter replots(plot());
    monitor().refresh_pass();
    plot()->replot(QCustomPlot::rpImmediateRefresh);
    ASSERT_TRUE(wait_until([&] { return replots.count >= 2; }, 30000)) << "the pass's own frame was never drawn";
    EXPECT_LT(heap_in_use(), heap_before + 64 * 1024 * 1024);
    for (QCPAxis* axis : {plot()->xAxis, plot()->yAxis, plot()->yAxis2}) {
      EXPECT_TRUE(QCPRange::validRange(axis->range())) << axis->range().lower << " " << axis->range().upper;
    }
    // The axes show what the plot can of the readings (magnitudes up to
    // 2.5e249), and nothing is lost.
    const QCPRange y = plot()->yAxis->range();
    EXPECT_TRUE(y.contains(std::clamp(line.value(0), -2.5e249, 2.5e249)));
    EXPECT_EQ(monitor().voltage_line()->dataCount(), kSamples);
    const DataHistory history = win->history(v);
    ASSERT_EQ(history.value.size(), static_cast<std::size_t>(kSamples));
    EXPECT_EQ(history.value[kSamples / 2], line.value(kSamples / 2));
  }
}

TEST_F(MonitorView, VoltageAloneDrawsItsLineAndAddsNoRows) {
  make_app();
  SensorPtr v = add_sensor("Voltage");
  add_samples(v, 12);
  win->pretend_running(true);
  monitor().refresh_pass();
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 12);
  EXPECT_TRUE(monitor().current_line()->dataCount() == 0);
  EXPECT_EQ(rows(), 0);
}

TEST_F(MonitorView, RowsOfCapturesShiftWhereSamplesContinue) {
  make_app();
  auto w = win->widgets();
  w.table_model->append_rows({{1.5, 3.3, 120.0}, {2.5, 3.4, 121.0}, {3.5, 3.5, 122.0}});
  auto [v, i] = add_board(10, 10);
  win->pretend_running(true);
  monitor().refresh_pass();
  ASSERT_EQ(rows(), 10);
  EXPECT_EQ(row_text(2), (QStringList{"3.50", "3.50", "122.0"}));
  EXPECT_EQ(row_text(3), (QStringList{"0.30", "3.03", "103.0"}));  // sample 3, not sample 0
  EXPECT_EQ(row_text(9), (QStringList{"0.90", "3.09", "109.0"}));
}

TEST_F(MonitorView, NothingChangesOutsideARunOrInButtonMode) {
  make_app();
  auto w = win->widgets();
  auto [v, i] = add_board(5, 5);
  monitor().refresh_pass();
  EXPECT_TRUE(monitor().voltage_line()->dataCount() == 0);
  win->pretend_running(true);
  w.button_rb->click();
  monitor().refresh_pass();
  EXPECT_EQ(rows(), 0);
  EXPECT_TRUE(vi().scatter()->data()->isEmpty());
}

TEST_F(MonitorView, ModeSwitchRelaysTheGraphShowsThatModesRowsAndKeepsHistories) {
  make_app();
  auto w = win->widgets();
  win->window()->resize(1200, 800);
  auto [v, i] = add_board(8, 8);
  win->pretend_running(true);
  monitor().refresh_pass();
  ASSERT_EQ(rows(), 8);
  w.data_table->selectRow(2);
  vi().pretend_fit_shown();
  set_button_style(w.linear_fit_btn, "warning");

  w.button_rb->click();
  ASSERT_TRUE(settle_events()) << "the Button layout never finished";
  EXPECT_EQ(win->mode(), ZamrelMode::button);
  EXPECT_TRUE(w.button_mode_frame->isVisible());
  auto x = [&](QWidget* widget) { return widget->mapTo(win->window(), QPoint(0, 0)).x(); };
  const int button_right = x(w.button_rb) + w.button_rb->width();
  EXPECT_EQ(x(w.swap_axes_cb) - button_right, 10);
  EXPECT_LT(x(w.linear_fit_btn), x(w.export_btn));
  EXPECT_EQ(messages().last(), "Mode changed to: BUTTON");
  EXPECT_FALSE(vi().fit_shown());
  EXPECT_EQ(button_style(w.linear_fit_btn), "warning-outline");
  EXPECT_FALSE(w.data_table->selectionModel()->hasSelection());
  EXPECT_EQ(rows(), 0);  // the table holds Button mode's points: none yet
  EXPECT_TRUE(win->is_running());

  // Samples that arrive in Button mode show as soon as Monitor mode is back,
  // graph and table alike.
  add_samples(v, 5);
  add_samples(i, 5);
  w.monitor_rb->click();
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 13);
  EXPECT_EQ(rows(), 13);
  ASSERT_TRUE(settle_events()) << "the Monitor layout never finished";
  EXPECT_FALSE(w.button_mode_frame->isVisible());
  EXPECT_EQ(messages().last(), "Mode changed to: MONITOR");
  monitor().refresh_pass();
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 13);
  EXPECT_EQ(rows(), 13);
  EXPECT_EQ(win->history(v).time.size(), 13u);
}

// A long history's lines are summarised off the UI thread, and drawn once
// they are; back from Button mode, the new lines draw at once, from the
// same summaries, the very pixels the lines drew before.
TEST_F(MonitorView, ALongHistoryDrawsTheSamePixelsAfterButtonModeAndBack) {
  make_app();
  auto w = win->widgets();
  win->window()->resize(1200, 800);
  auto [v, i] = add_board(300000, 300000);
  win->pretend_running(true);
  monitor().refresh_pass();
  const auto ready = [&] {
    return monitor().voltage_line()->summary_ready() && monitor().current_line()->summary_ready();
  };
  ASSERT_TRUE(wait_until(ready, 60000)) << "the lines' summaries were never made";
  ASSERT_TRUE(settle_events());
  // The axes fit the samples, whose extremes came with the summaries.
  const QCPRange volts = plot()->yAxis->range();
  EXPECT_TRUE(volts.contains(3.0) && volts.contains(3.0 + 0.01 * 299999)) << volts.lower << " " << volts.upper;
  EXPECT_LT(volts.size(), 2 * 3000.0);
  const auto picture = [&] { return plot()->toPixmap(plot()->width(), plot()->height(), 1.0).toImage(); };
  const QImage before = picture();
  const QPointer<ZamrelDenseGraph> old_line = monitor().voltage_line();
  const ZamrelLineSummary* summary = ZamrelDenseGraph::summarised(old_line, old_line->samples()).summary;
  ASSERT_NE(summary, nullptr);
  w.button_rb->click();
  ASSERT_TRUE(settle_events());
  w.monitor_rb->click();
  ASSERT_TRUE(old_line.isNull());
  EXPECT_TRUE(ready()) << "the summaries were made again";
  const ZamrelDenseGraph* line = monitor().voltage_line();
  EXPECT_EQ(ZamrelDenseGraph::summarised(line, line->samples()).summary, summary);
  ASSERT_TRUE(settle_events());
  EXPECT_TRUE(picture() == before);
}

TEST_F(MonitorView, RefreshSurvivesAScanThatEmptiesTheRegistry) {
  make_app();
  auto [v, i] = add_board(6, 6);
  win->pretend_running(true);
  monitor().refresh_pass();
  win->drop_sensors();
  monitor().refresh_pass();
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 6);  // lines keep what they had
  EXPECT_EQ(rows(), 6);

  // The refresh goes on by itself: a new scan's sensors show up.
  auto [v2, i2] = add_board(30, 30);
  EXPECT_TRUE(wait_until([&] { return rows() == 30; }, 20000));
  EXPECT_EQ(monitor().voltage_line()->dataCount(), 30);
}

// A scan that replaces one board by another: the new board's voltage has
// samples and its current none yet. Each board keeps lines and rows of its
// own; no row pairs one board's voltage with another's current, nor pairs
// anything twice.
TEST_F(MonitorView, RowsAfterAScanPairOnlyTheNewRecords) {
  make_app();
  auto [v, i] = add_board(30, 20);
  win->pretend_running(true);
  monitor().refresh_pass();
  ASSERT_EQ(rows(), 20);
  win->drop_sensors();
  SensorPtr v2 = add_sensor("Voltage", "NEW1");
  SensorPtr i2 = add_sensor("Current", "NEW1");
  for (int k = 0; k < 30; ++k) win->add_sample(v2, 0.1 * k, 5.0 + 0.01 * k);
  monitor().refresh_pass();
  monitor().refresh_pass();
  EXPECT_EQ(rows(), 20);
  EXPECT_EQ(monitor().voltage_line("B7E2")->dataCount(), 30);  // the first board keeps what it had
  EXPECT_EQ(monitor().current_line("B7E2")->dataCount(), 20);
  EXPECT_EQ(monitor().voltage_line("NEW1")->dataCount(), 30);
  EXPECT_EQ(monitor().current_line("NEW1")->dataCount(), 0);

  for (int k = 0; k < 25; ++k) win->add_sample(i2, 0.1 * k + 0.005, 200.0 + k);
  monitor().refresh_pass();
  EXPECT_EQ(rows(), 20);  // the table shows the first board
  EXPECT_EQ(row_text(19), (QStringList{"1.90", "3.19", "119.0"}));
  ZamrelTableDriver table(*win);
  table.choose_board("NEW1");
  ASSERT_EQ(rows(), 25);
  // The new board's pairs from its first on, both values of the new board.
  EXPECT_EQ(row_text(0), (QStringList{"0.00", "5.00", "200.0"}));
  EXPECT_EQ(row_text(20), (QStringList{"2.00", "5.20", "220.0"}));
  EXPECT_EQ(row_text(24), (QStringList{"2.40", "5.24", "224.0"}));
  EXPECT_EQ(monitor().current_line("NEW1")->dataCount(), 25);
}

}  // namespace
