/*
 * Filters the canvas's events and turns mouse and wheel events into plot events for the handlers.
 * plot_event() copies the buttons and modifiers, and place() adds the position and the axes
 * rectangle under it. The filter returns true for each mouse event it takes, even when its handler
 * is empty, so the canvas does not get it.
 */
#include "plot/zamrel_canvas_mouse.h"

#include <qcustomplot.h>

#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// One notch of an ordinary wheel, in the eighths of a degree Qt counts in.
constexpr double kNotch = 120.0;

int button_number(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return 1;
    case Qt::MiddleButton:
      return 2;
    case Qt::RightButton:
      return 3;
    default:
      return 0;
  }
}

void place(ZamrelPlotEvent& out, QCustomPlot* canvas, const QPointF& pos) {
  out.x = pos.x();
  out.y = pos.y();
  QCPAxisRect* rect = canvas->axisRect();
  // Outside the canvas's first axes rectangle, inaxes keeps its default; x and y are set either
  // way.
  if (rect && rect->rect().contains(pos.toPoint())) out.inaxes = rect;
}

void call(const ZamrelCanvasMouse::Handler& handler, const ZamrelPlotEvent& event) {
  if (handler) handler(event);
}

}  // namespace

ZamrelCanvasMouse::ZamrelCanvasMouse(QCustomPlot* canvas, QObject* owner, Handlers handlers)
    : QObject(owner), canvas_(canvas), handlers_(std::move(handlers)) {
  canvas_->installEventFilter(this);
}

ZamrelPlotEvent ZamrelCanvasMouse::plot_event(QCustomPlot* canvas, const QMouseEvent* event) {
  ZamrelPlotEvent out;
  out.button = button_number(event->button());
  out.held = event->buttons();
  out.modifiers = event->modifiers();
  place(out, canvas, event->position());
  return out;
}

ZamrelPlotEvent ZamrelCanvasMouse::plot_event(QCustomPlot* canvas, const QWheelEvent* event) {
  ZamrelPlotEvent out;
  out.held = event->buttons();
  out.modifiers = event->modifiers();
  // A delta of 120 gives 1 step and a finer one of 30 gives 0.25, so steps need not be whole; the
  // sign gives the direction.
  out.wheel_steps = event->angleDelta().y() / kNotch;
  place(out, canvas, event->position());
  return out;
}

bool ZamrelCanvasMouse::eventFilter(QObject* watched, QEvent* event) {
  if (watched != canvas_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      call(handlers_.on_press, plot_event(canvas_, static_cast<QMouseEvent*>(event)));
      return true;
    // Qt sends this in place of the second press, so without the on_press call a view would see
    // two releases for one press.
    case QEvent::MouseButtonDblClick: {
      const ZamrelPlotEvent plot = plot_event(canvas_, static_cast<QMouseEvent*>(event));
      call(handlers_.on_press, plot);
      call(handlers_.on_double_click, plot);
      return true;
    }
    case QEvent::MouseButtonRelease:
      call(handlers_.on_release, plot_event(canvas_, static_cast<QMouseEvent*>(event)));
      return true;
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      // The held buttons decide, as button() is always NoButton for a move. The move is consumed
      // in both cases.
      if (move->buttons() != Qt::NoButton) call(handlers_.on_move, plot_event(canvas_, move));
      return true;
    }
    case QEvent::Wheel:
      call(handlers_.on_wheel, plot_event(canvas_, static_cast<QWheelEvent*>(event)));
      return true;
    // Painting, resizing, keys and the rest go on to the canvas.
    default:
      return false;
  }
}
