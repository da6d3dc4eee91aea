#include "support/driver/stretch_driver.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/zamrel_app.h"
#include "plot/zamrel_corner_table.h"

namespace {

void send_left_button(QCustomPlot* canvas, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(canvas, &event);
}

}  // namespace

void ZamrelStretchDriver::press(QPointF at, Qt::KeyboardModifiers modifiers) {
  send_left_button(driver().widgets().canvas, QEvent::MouseButtonPress, at, modifiers);
}

void ZamrelStretchDriver::move_to(QPointF at, Qt::KeyboardModifiers modifiers) {
  send_left_button(driver().widgets().canvas, QEvent::MouseMove, at, modifiers);
}

void ZamrelStretchDriver::release(QPointF at, Qt::KeyboardModifiers modifiers) {
  send_left_button(driver().widgets().canvas, QEvent::MouseButtonRelease, at, modifiers);
}

void ZamrelStretchDriver::drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers) {
  press(from, modifiers);
  move_to((from + to) / 2, modifiers);
  release(to, modifiers);
}

bool ZamrelStretchDriver::marked() const {
  const ZamrelStretchView& stretch = app().stretch_view;
  return stretch.band || stretch.table || stretch.summary;
}

QCPItemRect* ZamrelStretchDriver::band() const { return app().stretch_view.band; }
const ZamrelCornerTable* ZamrelStretchDriver::table() const { return app().stretch_view.table; }
std::optional<ZamrelStretchSummary> ZamrelStretchDriver::figures() const { return app().stretch_view.summary; }
