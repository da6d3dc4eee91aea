#include "support/driver/monitor_driver.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "support/settle_events.h"

QString ZamrelMonitorDriver::title() const { return views().plot().title->text(); }
QCPAxis* ZamrelMonitorDriver::twin_axis() const { return views().plot().ax2; }
ZamrelDenseGraph* ZamrelMonitorDriver::voltage_line() const { return views().plot().line_voltage; }
ZamrelDenseGraph* ZamrelMonitorDriver::current_line() const { return views().plot().line_current; }
double ZamrelMonitorDriver::points_to_pixels(double points) const { return views().plot().points_to_pixels(points); }

void ZamrelMonitorDriver::refresh_pass() { views()._plot_refresh_pass(); }

std::optional<ZamrelSpan> ZamrelMonitorDriver::time_view() const { return views().monitor_view().viewport().time_view(); }
std::optional<ZamrelSpan> ZamrelMonitorDriver::voltage_view() const {
  return views().monitor_view().viewport().voltage_view();
}
std::optional<ZamrelSpan> ZamrelMonitorDriver::current_view() const {
  return views().monitor_view().viewport().current_view();
}

void ZamrelMonitorDriver::mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                                Qt::KeyboardModifiers modifiers) {
  QCustomPlot* canvas = driver().widgets().canvas;
  QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(canvas, &event);
}

void ZamrelMonitorDriver::wheel(QPointF at, int eighths, Qt::KeyboardModifiers modifiers) {
  QCustomPlot* canvas = driver().widgets().canvas;
  QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &event);
}

void ZamrelMonitorDriver::drag(QPointF from, QPointF to, Qt::MouseButton button) {
  mouse(QEvent::MouseButtonPress, from, button, button);
  for (int step = 1; step <= 4; ++step) {
    mouse(QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::NoButton, button);
  }
  mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

void ZamrelMonitorDriver::double_click(QPointF at) {
  mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void ZamrelMonitorDriver::press_key(int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(driver().widgets().canvas, &event);
}

bool ZamrelMonitorDriver::settle_and_draw() {
  if (!settle_events()) return false;
  driver().widgets().canvas->replot(QCustomPlot::rpImmediateRefresh);
  return true;
}
