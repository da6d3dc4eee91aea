#include <qcustomplot.h>

#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/zamrel_axis_range.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/inspection_driver.h"
#include "support/sensor_window_fixture.h"

namespace {

// The Monitor graph under the mouse: the histories grow as the data thread
// grows them, and each pass is the one of a running view.
class MonitorViewport : public SensorWindowTest {
 protected:
  void SetUp() override {
    make_app();
    win->window()->resize(1200, 800);
    voltage = add_sensor("Voltage", "V");
    current = add_sensor("Current", "mA");
    grow(200);
  }
  // Sample k at 0.1 k s: the voltage rises, the current falls and swings.
  void grow(int count) {
    for (int n = 0; n < count; ++n) {
      const double t = 0.1 * static_cast<double>(times.size());
      times.push_back(t);
      volts.push_back(3.0 + 0.01 * static_cast<double>(times.size()));
      milliamps.push_back(200.0 - 0.5 * static_cast<double>(times.size()) + 20 * std::sin(t));
      win->add_sample(voltage, t, volts.back());
      win->add_sample(current, t, milliamps.back());
    }
  }
  void pass() {
    win->pretend_running(true);
    monitor().refresh_pass();
    win->pretend_running(false);
    lay_out();
  }
  void lay_out() { ASSERT_TRUE(monitor().settle_and_draw()); }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelInspectionDriver inspection() const { return ZamrelInspectionDriver(*win); }
  QCustomPlot* canvas() const { return win->widgets().canvas; }
  QCPAxis* x() const { return canvas()->xAxis; }
  QCPAxis* y() const { return canvas()->yAxis; }
  QCPAxis* y2() const { return canvas()->yAxis2; }
  QPointF centre() const { return canvas()->axisRect()->rect().center(); }
  QPointF at_time(double t) const { return {x()->coordToPixel(t), centre().y()}; }

  void wheel(QPointF at, int eighths, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    monitor().wheel(at, eighths, modifiers);
    lay_out();
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    monitor().mouse(type, at, button, held);
  }
  void drag(QPointF from, QPointF to, Qt::MouseButton button) {
    monitor().drag(from, to, button);
    lay_out();
  }
  void double_click(QPointF at) {
    monitor().double_click(at);
    lay_out();
  }
  void key(int which) {
    monitor().press_key(which);
    lay_out();
  }

  // What a value axis fits to: the samples inside the time axis, worked out
  // from the samples themselves.
  QCPRange fit_inside(const std::vector<double>& values) const {
    double lo = 1e300, hi = -1e300;
    for (std::size_t k = 0; k < times.size(); ++k) {
      if (times[k] < x()->range().lower || times[k] > x()->range().upper) continue;
      lo = std::min(lo, values[k]), hi = std::max(hi, values[k]);
    }
    return zamrel_axis_range(lo, hi);
  }
  QCPRange whole(const std::vector<double>& values) const {
    return zamrel_axis_range(*std::min_element(values.begin(), values.end()),
                             *std::max_element(values.begin(), values.end()));
  }
  void expect_whole_history() const {
    EXPECT_EQ(x()->range(), zamrel_axis_range(times.front(), times.back()));
    EXPECT_EQ(y()->range(), whole(volts));
    EXPECT_EQ(y2()->range(), whole(milliamps));
  }

  SensorPtr voltage, current;
  std::vector<double> times, volts, milliamps;
};

TEST_F(MonitorViewport, TheWheelZoomsTimeAroundThePointerAndTheValueAxesFitWhatIsInView) {
  pass();
  expect_whole_history();
  const double width = x()->range().size();
  wheel(at_time(5.0), 120);  // a notch away from the user
  EXPECT_NEAR(x()->range().size(), 0.8 * width, 1e-9);
  EXPECT_NEAR(x()->coordToPixel(5.0), at_time(5.0).x(), 1e-6);  // the time under the pointer stays there
  EXPECT_EQ(y()->range(), fit_inside(volts));
  EXPECT_EQ(y2()->range(), fit_inside(milliamps));
  wheel(at_time(5.0), 3 * 120);
  EXPECT_NEAR(x()->range().size(), 0.8 * 0.8 * 0.8 * 0.8 * width, 1e-9);
  EXPECT_EQ(y()->range(), fit_inside(volts));
  EXPECT_EQ(y2()->range(), fit_inside(milliamps));
  EXPECT_LT(y()->range().size(), whole(volts).size() / 2);

  // Zooming out past the whole history ends the zoom.
  wheel(at_time(5.0), -10 * 120);
  expect_whole_history();
  EXPECT_FALSE(monitor().time_view());
  // The wheel outside the axes, or towards the user on the whole history, changes nothing.
  wheel(QPointF(3, 3), 120);
  wheel(centre(), -120);
  expect_whole_history();
}

TEST_F(MonitorViewport, CtrlAndTheWheelZoomBothValueAxesAroundThePointer) {
  pass();
  const QCPRange time = x()->range();
  const QPointF at = centre() + QPointF(0, -60);
  const double v_at = y()->pixelToCoord(at.y()), i_at = y2()->pixelToCoord(at.y());
  const double v_width = y()->range().size(), i_width = y2()->range().size();
  wheel(at, 2 * 120, Qt::ControlModifier);
  EXPECT_EQ(x()->range(), time);
  EXPECT_NEAR(y()->range().size(), 0.64 * v_width, 1e-9);
  EXPECT_NEAR(y2()->range().size(), 0.64 * i_width, 1e-9);
  EXPECT_NEAR(y()->coordToPixel(v_at), at.y(), 1e-6);
  EXPECT_NEAR(y2()->coordToPixel(i_at), at.y(), 1e-6);
  // Zoomed themselves, they keep their ranges while the run goes on and the time axis zooms.
  const QCPRange v_zoom = y()->range(), i_zoom = y2()->range();
  grow(100);
  pass();
  wheel(at_time(12.0), 120);
  EXPECT_EQ(y()->range(), v_zoom);
  EXPECT_EQ(y2()->range(), i_zoom);
  // Out past what they fit to, they fit again.
  wheel(at, -5 * 120, Qt::ControlModifier);
  EXPECT_EQ(y()->range(), fit_inside(volts));
  EXPECT_EQ(y2()->range(), fit_inside(milliamps));
}

TEST_F(MonitorViewport, AViewAtTheNewestSampleRollsWithTheRunOnePannedBackStaysPut) {
  pass();
  wheel(at_time(19.9), 2 * 120);  // around the newest sample: the right edge is beyond it
  const QCPRange zoomed = x()->range();
  ASSERT_GT(zoomed.upper, 19.9);
  grow(50);  // 5 s more
  pass();
  EXPECT_NEAR(x()->range().size(), zoomed.size(), 1e-9);
  EXPECT_NEAR(x()->range().upper, zoomed.upper + 5.0, 1e-9);
  EXPECT_EQ(y()->range(), fit_inside(volts));
  EXPECT_EQ(y2()->range(), fit_inside(milliamps));

  // A right-button drag to the right shows the past, by the pixels dragged.
  const QCPRange before = x()->range();
  const double per_pixel = before.size() / canvas()->axisRect()->width();
  drag(centre(), centre() + QPointF(150, 40), Qt::RightButton);
  EXPECT_NEAR(x()->range().lower, before.lower - 150 * per_pixel, 1e-9);
  EXPECT_NEAR(x()->range().size(), before.size(), 1e-9);
  const QCPRange past = x()->range();
  const QCPRange past_volts = y()->range();
  EXPECT_EQ(past_volts, fit_inside(volts));  // the value axes were not zoomed: they fit, not pan
  grow(50);
  pass();
  EXPECT_EQ(x()->range(), past);
  EXPECT_EQ(y()->range(), past_volts);  // the newer, higher voltages are not in view
  EXPECT_EQ(y2()->range(), fit_inside(milliamps));

  // Dragged back to the newest sample, it rolls again.
  drag(centre(), centre() + QPointF(-canvas()->axisRect()->width(), 0), Qt::RightButton);
  ASSERT_GE(x()->range().upper, times.back());
  const double upper = x()->range().upper;
  grow(10);
  pass();
  EXPECT_NEAR(x()->range().upper, upper + 1.0, 1e-9);
}

TEST_F(MonitorViewport, ARightDragPansTheWholeHistoryAndZoomedValueAxesAlong) {
  pass();
  wheel(centre(), 120, Qt::ControlModifier);
  const QCPRange time = x()->range(), volts_view = y()->range(), amps_view = y2()->range();
  const QRect area = canvas()->axisRect()->rect();
  drag(centre(), centre() + QPointF(-100, 50), Qt::RightButton);
  EXPECT_NEAR(x()->range().lower, time.lower + 100 * time.size() / area.width(), 1e-9);
  EXPECT_NEAR(y()->range().lower, volts_view.lower + 50 * volts_view.size() / area.height(), 1e-9);
  EXPECT_NEAR(y2()->range().lower, amps_view.lower + 50 * amps_view.size() / area.height(), 1e-9);
  // A plain left drag, and a right click that does not move, change nothing.
  const QCPRange t = x()->range(), v = y()->range();
  drag(centre(), centre() + QPointF(-200, 80), Qt::LeftButton);
  drag(centre(), centre(), Qt::RightButton);
  EXPECT_EQ(x()->range(), t);
  EXPECT_EQ(y()->range(), v);
}

TEST_F(MonitorViewport, DoubleClickInsideTheAxesOrHomeShowTheWholeHistory) {
  pass();
  const auto zoom_all = [&] {
    wheel(at_time(8.0), 3 * 120);
    wheel(centre(), 120, Qt::ControlModifier);
    drag(centre(), centre() + QPointF(30, 30), Qt::RightButton);
    ASSERT_TRUE(monitor().time_view() && monitor().voltage_view());
  };
  zoom_all();
  double_click(QPointF(3, 3));  // outside the axes
  EXPECT_TRUE(monitor().time_view());
  double_click(centre());
  expect_whole_history();

  zoom_all();
  key(Qt::Key_Home);
  expect_whole_history();
  // The whole history goes on growing with the run.
  grow(30);
  pass();
  expect_whole_history();

  // A mode switch and back, and a run reset, start from the whole history.
  zoom_all();
  win->widgets().button_rb->click();
  win->widgets().monitor_rb->click();
  lay_out();
  expect_whole_history();
  zoom_all();
  win->clear_points();
  times.clear(), volts.clear(), milliamps.clear();
  grow(40);
  pass();
  expect_whole_history();
}

TEST_F(MonitorViewport, PointsAreSelectedOnAZoomedGraph) {
  pass();
  wheel(at_time(10.0), 6 * 120);
  wheel(centre(), 2 * 120, Qt::ControlModifier);
  const auto pixel = [&](int k) { return QPointF(x()->coordToPixel(times[k]), y()->coordToPixel(volts[k])); };
  mouse(QEvent::MouseButtonPress, pixel(101), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, pixel(101), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(inspection().marker());
  EXPECT_EQ(inspection().marker()->data()->at(0)->key, times[101]);
  EXPECT_EQ(inspection().marker()->data()->at(0)->value, volts[101]);

  // Just inside the left edge, the nearest sample lies beside the axes,
  // where it is not drawn: the nearest one in view is picked.
  const double left = x()->range().lower;
  const int first = static_cast<int>(std::lower_bound(times.begin(), times.end(), left) - times.begin());
  ASSERT_GT(first, 0);
  const QPointF release(canvas()->axisRect()->rect().left() + 1, pixel(first - 1).y());
  ASSERT_LT(std::hypot(pixel(first - 1).x() - release.x(), 0.0),
            std::hypot(pixel(first).x() - release.x(), pixel(first).y() - release.y()));
  mouse(QEvent::MouseButtonPress, release, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(inspection().marker());
  EXPECT_EQ(inspection().marker()->data()->at(0)->key, times[first]);
}

}  // namespace
