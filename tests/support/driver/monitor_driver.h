#pragma once

#include <QEvent>
#include <QPointF>
#include <QString>
#include <optional>

#include "analysis/zamrel_view_span.h"
#include "support/driver/window_driver.h"

class QCPAxis;
class ZamrelDenseGraph;

// The Monitor graph: its layout and lines, the refresh pass that brings the
// lines up to the histories, and the viewport the user zooms and pans with
// the mouse and the keys on the canvas.
class ZamrelMonitorDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // The layout the mode gave the graph.
  QString title() const;
  // The current's axis on the right; null outside the Monitor layout.
  QCPAxis* twin_axis() const;
  // The two lines, which a click picks from; null outside the Monitor
  // layout, whose V/I scatter (ZamrelViDriver::scatter) replaces them.
  ZamrelDenseGraph* voltage_line() const;
  ZamrelDenseGraph* current_line() const;
  // A marker size given in points, in the canvas's pixels.
  double points_to_pixels(double points) const;

  // One pass of the window's periodic refresh, as its timer runs it: it
  // changes nothing outside a run or in Button mode.
  void refresh_pass();

  // The views the user set with the mouse, while they hold: none is the
  // whole history, or the fit of a value axis to what is in view.
  std::optional<ZamrelSpan> time_view() const;
  std::optional<ZamrelSpan> voltage_view() const;
  std::optional<ZamrelSpan> current_view() const;

  // The user's hand on the canvas, its events delivered as Qt delivers them
  // (positions in canvas pixels); every part's clicks and drags go through
  // mouse(). A drag presses at `from`, moves in four equal steps to `to`
  // with the button held, and releases there.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void wheel(QPointF at, int eighths, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void drag(QPointF from, QPointF to, Qt::MouseButton button);
  void double_click(QPointF at);
  void press_key(int key);
  // Lets the window finish what the events set off, then draws the canvas
  // at once, so that pixels and coordinates agree; false when the window
  // never came to rest.
  [[nodiscard]] bool settle_and_draw();
};
