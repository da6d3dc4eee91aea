/*
 * Sends the canvas the mouse events of a marking drag and reads the outcome back from the stretch
 * view. A gesture is a press, a move and a release in that order, which drag() sends in one call.
 */
#include "support/driver/stretch_driver.h"

#include <qcustomplot.h>

#include "app/zamrel_view_control.h"
#include "plot/zamrel_corner_table.h"
#include "support/driver/monitor_driver.h"

void ZamrelStretchDriver::press(QPointF at, Qt::KeyboardModifiers modifiers) {
  // The first button argument is the one that caused the event, the second those held after it:
  // left and left here, none and left for a move, left and none for a release.
  ZamrelMonitorDriver(driver()).mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
}

void ZamrelStretchDriver::move_to(QPointF at, Qt::KeyboardModifiers modifiers) {
  ZamrelMonitorDriver(driver()).mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
}

void ZamrelStretchDriver::release(QPointF at, Qt::KeyboardModifiers modifiers) {
  ZamrelMonitorDriver(driver()).mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
}

void ZamrelStretchDriver::drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers) {
  press(from, modifiers);
  // From (100, 50) to (300, 70) the move goes to (200, 60).
  move_to((from + to) / 2, modifiers);
  release(to, modifiers);
}

bool ZamrelStretchDriver::marked() const {
  const ZamrelStretchView& stretch = views().stretch_view();
  return stretch.band() || stretch.table() || stretch.summary();
}

QCPItemRect* ZamrelStretchDriver::band() const { return views().stretch_view().band(); }
const ZamrelCornerTable* ZamrelStretchDriver::table() const { return views().stretch_view().table(); }
std::optional<ZamrelStretchSummary> ZamrelStretchDriver::figures() const { return views().stretch_view().summary(); }
