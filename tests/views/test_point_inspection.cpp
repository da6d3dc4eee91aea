#include <qcustomplot.h>

#include <QCheckBox>
#include <QRadioButton>

#include "plot/zamrel_dense_graph.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/vi_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/scratch_folder.h"
#include "support/settle_events.h"
#include "support/sensor_window_fixture.h"
#include "plot/zamrel_annotation_box.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

class PointInspection : public SensorWindowTest {
 protected:
  void SetUp() override {
    make_app();
    win->window()->resize(1200, 800);
    w = win->widgets();
    voltage = add_sensor("Voltage", "V");
    current = add_sensor("Current", "mA");
  }
  ZamrelInspectionDriver inspection() const { return ZamrelInspectionDriver(*win); }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelViDriver vi() const { return ZamrelViDriver(*win); }
  // Histories as the data thread leaves them, shown by one refresh pass.
  void monitor_samples(const std::vector<double>& v, const std::vector<double>& i, std::vector<double> v_times = {},
                       std::vector<double> i_times = {}) {
    set_history(voltage, v, std::move(v_times));
    set_history(current, i, std::move(i_times));
    // Passes until the table has caught up with the pairs.
    for (std::size_t k = 0; k <= std::min(v.size(), i.size()) / 20; ++k) pass();
    lay_out();
  }
  void capture(double v, double i) {
    set_history(voltage, std::vector<double>(10, v));
    set_history(current, std::vector<double>(10, i));
    win->pretend_running(true);
    win->link_button_press();
    win->pretend_running(false);
    lay_out();
  }
  // One pass of the refresh of a running Monitor view. Outside it the run is
  // off, so the window's own timed passes change nothing under the test.
  void pass() {
    win->pretend_running(true);
    monitor().refresh_pass();
    win->pretend_running(false);
  }
  // Draws now, so that the axes have their final geometry.
  void lay_out() {
    ASSERT_TRUE(settle_events());
    w.canvas->replot(QCustomPlot::rpImmediateRefresh);
  }
  static QPointF pixel_of(QCPAbstractPlottable* object, double key, double value) {
    return ZamrelInspectionDriver::pixel_of(object, key, value);
  }
  QPointF voltage_pixel(int k) const { return inspection().voltage_pixel(k); }
  QPointF current_pixel(int k) const { return inspection().current_pixel(k); }
  QPointF scatter_pixel(int k) const { return inspection().scatter_pixel(k); }
  // A press and a release through the canvas, as the mouse makes them.
  void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button) { inspection().mouse(type, at, button); }
  void click(const QPointF& press, std::optional<QPointF> release = std::nullopt,
             Qt::MouseButton button = Qt::LeftButton) {
    inspection().click(press, release, button);
  }
  std::vector<int> selected_rows() const { return ZamrelTableDriver(*win).selected_rows(); }
  QPointF marker_point(QCPGraph* marker) const {
    return marker ? QPointF(marker->data()->at(0)->key, marker->data()->at(0)->value) : QPointF(-1e9, -1e9);
  }
  bool nothing_marked() const { return inspection().nothing_marked(); }
  // Monitor selection of sample k: both markers and the table row.
  void expect_monitor_selection(int k) {
    const ZamrelInspectionDriver marks = inspection();
    ASSERT_TRUE(marks.marker() && marks.current_line_marker() && marks.annotation()) << k;
    const QCPGraphData v = monitor().voltage_line()->sample(static_cast<std::size_t>(k));
    const QCPGraphData i = monitor().current_line()->sample(static_cast<std::size_t>(k));
    EXPECT_EQ(marker_point(marks.marker()), QPointF(v.key, v.value));
    EXPECT_EQ(marker_point(marks.current_line_marker()), QPointF(i.key, i.value));
    EXPECT_EQ(marks.current_line_marker()->valueAxis(), w.canvas->yAxis2);
    EXPECT_EQ(selected_rows(), std::vector<int>{k});
    EXPECT_FALSE(marks.selecting());
  }

  ZamrelWindowWidgets w;
  SensorPtr voltage, current;
};

std::vector<double> values(int n, double first, double step) {
  std::vector<double> out;
  for (int k = 0; k < n; ++k) out.push_back(first + step * k);
  return out;
}

TEST_F(PointInspection, TenPixelsIsAClickElevenADrag) {
  monitor_samples(values(8, 3.0, 0.1), values(8, 100, -5));
  click(voltage_pixel(3), voltage_pixel(3) + QPointF(6, 8));
  expect_monitor_selection(3);
  // A drag leaves the selection as it was, wherever it ends.
  click(voltage_pixel(6), voltage_pixel(6) + QPointF(11, 0));
  expect_monitor_selection(3);
  // Both clicks of a double click count.
  click(voltage_pixel(5));
  mouse(QEvent::MouseButtonDblClick, voltage_pixel(6), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, voltage_pixel(6), Qt::LeftButton);
  expect_monitor_selection(6);
}

TEST_F(PointInspection, MonitorClickNearACurrentPointMarksBothLines) {
  monitor_samples(values(60, 3.0, 0.01), values(60, 200, -1));
  inspection().show_units("mV", "A");
  click(current_pixel(45) + QPointF(3, -2));
  expect_monitor_selection(45);
  // The row has been scrolled into view.
  ZamrelSampleTable* table = w.data_table;
  EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(w.table_model->index(45, 0))));

  auto* box = inspection().annotation();
  // The stored numbers are volts and milliamperes, whatever the boards report.
  EXPECT_EQ(box->text(), "t = 4.50s\nV = 3.450 V\nI = 155.000 mA");
  EXPECT_EQ(box->pen().color(), QColor("#333333"));
  EXPECT_EQ(box->pen().widthF(), 1.5);
  EXPECT_EQ(box->brush().color(), QColor(Qt::white));
  EXPECT_TRUE(box->font().bold());
  EXPECT_EQ(box->font().pointSize(), 9);
  EXPECT_FALSE(box->clipToAxisRect());
  // Anchored at the voltage point: 0.02 of the canvas right of it and up.
  const QPointF anchor = voltage_pixel(45);
  const QRect view = w.canvas->viewport();
  EXPECT_EQ(box->position->type(), QCPItemPosition::ptViewportRatio);
  EXPECT_DOUBLE_EQ(box->position->coords().x(), anchor.x() / view.width() + 0.02);
  EXPECT_DOUBLE_EQ(box->position->coords().y(), anchor.y() / view.height() - 0.02);
  // The box over everything, the markers over the lines.
  const QCustomPlot* canvas = w.canvas;
  EXPECT_EQ(box->layer()->index(), canvas->layerCount() - 1);
  EXPECT_GT(inspection().marker()->layer()->index(), monitor().current_line()->layer()->index());

  QCPGraph* marker = inspection().marker();
  EXPECT_EQ(marker->scatterStyle().shape(), QCPScatterStyle::ssCircle);
  EXPECT_EQ(marker->scatterStyle().brush().color(), QColor(Qt::white));
  EXPECT_EQ(marker->scatterStyle().pen().color(), QColor("#1f77b4"));
  EXPECT_EQ(marker->scatterStyle().pen().widthF(), 2.0);
  EXPECT_EQ(inspection().current_line_marker()->scatterStyle().pen().color(), QColor("#ff7f0e"));
  EXPECT_GT(marker->scatterStyle().size(), monitor().voltage_line()->scatterStyle().size());
  EXPECT_EQ(marker->lineStyle(), QCPGraph::lsNone);

  // A row chosen by the user marks its sample on both lines.
  w.data_table->selectRow(10);
  expect_monitor_selection(10);
}

TEST_F(PointInspection, TiesGoToTheVoltageLineThenToTheLowerIndex) {
  struct Case {
    const char* name;
    std::vector<double> v_times, v, i_times, i;
    int expected;
  };
  // Both y axes get the same range, so equal values share a pixel.
  const Case cases[] = {
      {"voltage 0 and current 1 on one pixel", {1, 2}, {5, 7}, {0, 1}, {3, 5}, 0},
      {"current 0 and voltage 1 on one pixel", {0, 1}, {3, 5}, {1, 2}, {5, 7}, 1},
      {"voltage 0 and 1 on one pixel", {1, 1, 2}, {5, 5, 7}, {0, 1, 2}, {1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    monitor_samples(c.v, c.i, c.v_times, c.i_times);
    w.canvas->xAxis->setRange(-0.5, 2.5);
    w.canvas->yAxis->setRange(0, 10);
    w.canvas->yAxis2->setRange(0, 10);
    lay_out();
    click(pixel_of(monitor().voltage_line(), 1, 5) + QPointF(0, 4));
    expect_monitor_selection(c.expected);
    win->clear_points();
  }
}

TEST_F(PointInspection, AnIndexMissingOnOneLineDrawsNothing) {
  monitor_samples(values(3, 3.0, 0.5), values(6, 100, 10));
  click(voltage_pixel(1));
  expect_monitor_selection(1);
  click(current_pixel(5));
  EXPECT_TRUE(nothing_marked());
  // The table has no row 5 either: the earlier row goes with its markers.
  EXPECT_TRUE(selected_rows().empty());
  EXPECT_FALSE(inspection().selecting());
}

TEST_F(PointInspection, NearestPointBelowFiftyPixelsElseTheClickClears) {
  monitor_samples(values(8, 3.0, 0.1), values(8, 100, -5));
  const QPointF p = voltage_pixel(4);
  const QPointF q = current_pixel(4);
  // Straight below both lines' points so that only they are near.
  const double below = std::max(p.y(), q.y());
  click({p.x(), below + 49.5});
  expect_monitor_selection(4);

  click({p.x(), below + 60});
  const QRect area = w.canvas->axisRect()->rect();
  ASSERT_TRUE(area.contains(QPoint(p.x(), below + 60)));
  EXPECT_TRUE(nothing_marked());
  EXPECT_TRUE(selected_rows().empty());

  click(p);
  expect_monitor_selection(4);
  // The margin outside the axes: nothing changes.
  click({area.left() - 20.0, area.top() + 10.0});
  expect_monitor_selection(4);
}

TEST_F(PointInspection, ButtonModeReadsThePointByTheSwapFlag) {
  for (bool swap : {true, false}) {
    w.swap_axes_cb->setChecked(swap);
    w.button_rb->click();
    capture(3.3, 120);
    capture(3.0, 200);
    click(scatter_pixel(1) + QPointF(-5, 5));
    ASSERT_TRUE(inspection().marker()) << swap;
    EXPECT_FALSE(inspection().current_line_marker());
    EXPECT_EQ(marker_point(inspection().marker()), swap ? QPointF(200, 3.0) : QPointF(3.0, 200)) << swap;
    const QColor green = vi().scatter()->scatterStyle().pen().color();
    EXPECT_EQ(inspection().marker()->scatterStyle().pen().color(), green);
    ASSERT_TRUE(inspection().annotation());
    EXPECT_EQ(inspection().annotation()->text(), "V = 3.000 V\nI = 200.000 mA") << swap;
    EXPECT_EQ(inspection().annotation()->pen().color(), green);
    EXPECT_EQ(selected_rows(), std::vector<int>{1});
    win->clear_points();
  }
}

TEST_F(PointInspection, ATableRowSelectsItsPointAndTheProgramsOwnChoiceRunsNoHandler) {
  w.button_rb->click();
  capture(3.3, 120);
  capture(3.0, 200);
  capture(2.7, 280);
  // The user picks row 2: the marker lands on captured point 2, as oriented.
  w.data_table->selectRow(2);
  EXPECT_EQ(marker_point(inspection().marker()), QPointF(280, 2.7));
  EXPECT_EQ(inspection().annotation()->text(), "V = 2.700 V\nI = 280.000 mA");
  EXPECT_EQ(selected_rows(), std::vector<int>{2});
  EXPECT_FALSE(inspection().selecting());

  click(scatter_pixel(0));
  EXPECT_EQ(marker_point(inspection().marker()), QPointF(120, 3.3));
  EXPECT_EQ(selected_rows(), std::vector<int>{0});
  // A row chosen by the program itself leaves the markers where they are.
  inspection().select_table_row(1);
  EXPECT_EQ(selected_rows(), std::vector<int>{1});
  EXPECT_EQ(marker_point(inspection().marker()), QPointF(120, 3.3));
  inspection().select_table_row(7);  // no such row: nothing changes
  EXPECT_EQ(selected_rows(), std::vector<int>{1});

  // A swap clears the selection and draws the points the other way round.
  w.swap_axes_cb->setChecked(false);
  EXPECT_TRUE(nothing_marked());
  EXPECT_TRUE(selected_rows().empty());
  EXPECT_DOUBLE_EQ(vi().scatter()->data()->at(2)->key, 2.7);
  w.data_table->selectRow(2);
  EXPECT_EQ(marker_point(inspection().marker()), QPointF(2.7, 280));
}

TEST_F(PointInspection, OnlyTheLeftButtonSelects) {
  monitor_samples(values(8, 3.0, 0.1), values(8, 100, -5));
  click(voltage_pixel(2), voltage_pixel(2), Qt::RightButton);
  click(voltage_pixel(2), voltage_pixel(2), Qt::MiddleButton);
  EXPECT_TRUE(nothing_marked());
  EXPECT_TRUE(selected_rows().empty());
  // Another button's release does not use up the left press.
  mouse(QEvent::MouseButtonPress, voltage_pixel(2), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, voltage_pixel(2), Qt::RightButton);
  EXPECT_TRUE(nothing_marked());
  mouse(QEvent::MouseButtonRelease, voltage_pixel(2), Qt::LeftButton);
  expect_monitor_selection(2);
  // While a selection is being made, a release starts no other.
  inspection().set_selecting(true);
  click(voltage_pixel(4));
  inspection().set_selecting(false);
  expect_monitor_selection(2);
}

TEST_F(PointInspection, SelectionSurvivesTheRefreshOfARunningMonitorView) {
  monitor_samples(values(30, 3.0, 0.01), values(30, 100, 1));
  click(voltage_pixel(5));
  expect_monitor_selection(5);
  const QPointF box_at = inspection().annotation()->position->coords();
  const QPointF marker_pixel = voltage_pixel(5);

  // More samples with a wider range: the axes rescale, their rows arrive and
  // the table scrolls to its newest row.
  for (int k = 30; k < 80; ++k) {
    win->add_sample(voltage, 0.1 * k, 3.0 + 0.05 * k);
    win->add_sample(current, 0.1 * k, 100 + 3 * k);
  }
  pass();
  lay_out();
  expect_monitor_selection(5);
  const QPointF now = pixel_of(monitor().voltage_line(), 0.5, 3.05);
  EXPECT_NE(now, marker_pixel);  // the point moved on the canvas ...
  QCPGraph* marker = inspection().marker();
  EXPECT_EQ(pixel_of(marker, marker_point(marker).x(), marker_point(marker).y()), now);  // ... and its marker with it
  EXPECT_EQ(inspection().annotation()->position->coords(), box_at);                      // the box did not
  ZamrelSampleTable* table = w.data_table;
  const int last = w.table_model->rowCount() - 1;
  EXPECT_EQ(last, 79);
  EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(w.table_model->index(last, 0))));

  // A mode switch clears it all.
  w.button_rb->click();
  EXPECT_TRUE(nothing_marked());
  EXPECT_TRUE(selected_rows().empty());
}

}  // namespace

// What adding the box changed in an image, and whether any of it lies
// outside the axes: the axes are painted a colour of their own, so a changed
// pixel that was white before lies beyond them (the title, the margins).
struct BoxInk {
  QRect bounds;
  int outside_axes = 0;
};

BoxInk box_ink(const QImage& with_box, const QImage& without_box) {
  BoxInk ink;
  const QImage a = with_box.convertToFormat(QImage::Format_RGB32);
  const QImage b = without_box.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ink.bounds |= QRect(x, y, 1, 1);
      ink.outside_axes += b.pixel(x, y) == qRgb(255, 255, 255);
    }
  }
  return ink;
}

TEST_F(PointInspection, TheBoxStaysInsideTheAxesNearEveryCorner) {
  ScratchFolder folder;
  w.button_rb->click();
  // Swap ticked: current on x, voltage on y. The last point is the middle one.
  struct Point {
    const char* name;
    double v, i;
    bool left_of_point, below_point;  // where the box must go
  };
  // Texts of one length, so that every box has the size of the middle one.
  const Point points[] = {{"lower left", 1, 100, false, false},
                          {"lower right", 1, 900, true, false},
                          {"upper left", 5, 100, false, true},
                          {"upper right", 5, 900, true, true},
                          {"middle", 3, 500, false, false}};
  for (const Point& p : points) capture(p.v, p.i);
  w.canvas->axisRect()->setBackground(QColor(255, 255, 0));
  w.canvas->legend->setVisible(false);  // white inside the axes
  lay_out();

  // The box alone, on the screen and in a saved image; the marker is hidden.
  auto shown = [&](int row) {
    if (row < 0) {
      inspection().clear_selection();
    } else {
      w.data_table->selectRow(row);
      EXPECT_TRUE(inspection().annotation() && inspection().marker());
      if (inspection().marker()) inspection().marker()->setVisible(false);
    }
    w.canvas->replot(QCustomPlot::rpImmediateRefresh);
    const QImage screen = w.canvas->grab().toImage();
    const std::string path = folder.file("row" + std::to_string(row) + ".png");
    win->dialogs().save_answer = QString::fromStdString(path);
    w.save_graph_btn->click();
    return std::make_pair(screen, QImage(QString::fromStdString(path)));
  };
  const auto [screen_plain, saved_plain] = shown(-1);
  ASSERT_FALSE(saved_plain.isNull());
  const auto [screen_middle, saved_middle] = shown(4);
  const BoxInk whole_screen = box_ink(screen_middle, screen_plain);
  const BoxInk whole_saved = box_ink(saved_middle, saved_plain);
  ASSERT_GT(whole_screen.bounds.width(), 40);
  ASSERT_EQ(whole_screen.outside_axes, 0);

  for (int row = 0; row < 4; ++row) {
    const Point& p = points[row];
    const QPointF point = scatter_pixel(row);
    const auto [screen, saved] = shown(row);
    const BoxInk on_screen = box_ink(screen, screen_plain);
    EXPECT_EQ(on_screen.outside_axes, 0) << p.name;
    // The whole box: as large as the one in the middle.
    EXPECT_NEAR(on_screen.bounds.width(), whole_screen.bounds.width(), 2) << p.name;
    EXPECT_NEAR(on_screen.bounds.height(), whole_screen.bounds.height(), 2) << p.name;
    EXPECT_EQ(on_screen.bounds.right() < point.x(), p.left_of_point) << p.name;
    EXPECT_EQ(on_screen.bounds.left() > point.x(), !p.left_of_point) << p.name;
    EXPECT_EQ(on_screen.bounds.top() > point.y(), p.below_point) << p.name;
    EXPECT_EQ(on_screen.bounds.bottom() < point.y(), !p.below_point) << p.name;

    // The saved image is cropped to what the figure holds; a box inside the
    // axes changes neither the crop nor anything beyond them.
    ASSERT_EQ(saved.size(), saved_plain.size()) << p.name;
    const BoxInk in_file = box_ink(saved, saved_plain);
    EXPECT_EQ(in_file.outside_axes, 0) << p.name;
    EXPECT_NEAR(in_file.bounds.width(), whole_saved.bounds.width(), 6) << p.name;
    EXPECT_NEAR(in_file.bounds.height(), whole_saved.bounds.height(), 6) << p.name;
  }
}
