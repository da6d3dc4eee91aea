#pragma once

#include <QObject>
#include <functional>

#include "plot/zamrel_plot_event.h"

class QCustomPlot;
class QMouseEvent;
class QWheelEvent;

// Takes the mouse events of the plot canvas and hands them on as plot
// events: presses, releases, double clicks, the wheel, and pointer moves
// while a button is held. The canvas itself never sees any of them: it would
// look for the plot object under the pointer by measuring its distance to
// the data, which costs tens of milliseconds per event on lines of millions
// of samples, and the window uses none of its own mouse interactions. A
// pointer move with no button held goes to no handler.
class ZamrelCanvasMouse : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const ZamrelPlotEvent&)>;
  // Any of them may be empty.
  struct Handlers {
    Handler on_press;
    Handler on_release;
    Handler on_move;  // the pointer moved with a button held
    Handler on_wheel;
    // The second press of a double click. It is handed to on_press too,
    // first, so that a view that knows no double click sees two clicks.
    Handler on_double_click;
  };

  // Lives as long as `owner`, the object whose handlers these are.
  ZamrelCanvasMouse(QCustomPlot* canvas, QObject* owner, Handlers handlers);

  // The event of a mouse or wheel event on `canvas`.
  static ZamrelPlotEvent plot_event(QCustomPlot* canvas, const QMouseEvent* event);
  static ZamrelPlotEvent plot_event(QCustomPlot* canvas, const QWheelEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCustomPlot* canvas_;
  Handlers handlers_;
};
