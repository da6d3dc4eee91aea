#pragma once

#include <QObject>
#include <functional>

#include "plot/zamrel_plot_event.h"

class QCustomPlot;
class QMouseEvent;

// Takes the mouse button presses and releases of the plot canvas and hands
// them on as plot events. The canvas itself never sees them: it would look
// for the plot object under the pointer by measuring its distance to the
// data, which costs tens of milliseconds per click on lines of millions of
// samples, and the window uses none of its own mouse interactions. The
// second press of a double click counts as a press.
class ZamrelCanvasMouse : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const ZamrelPlotEvent&)>;

  // Lives as long as `owner`, the object whose handlers these are.
  ZamrelCanvasMouse(QCustomPlot* canvas, QObject* owner, Handler on_press, Handler on_release);

  // The event of a mouse event on `canvas`.
  static ZamrelPlotEvent plot_event(QCustomPlot* canvas, const QMouseEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCustomPlot* canvas_;
  Handler on_press_;
  Handler on_release_;
};
