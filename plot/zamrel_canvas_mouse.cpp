#include "plot/zamrel_canvas_mouse.h"

#include <qcustomplot.h>

#include <QMouseEvent>

ZamrelCanvasMouse::ZamrelCanvasMouse(QCustomPlot* canvas, QObject* owner, Handler on_press, Handler on_release)
    : QObject(owner), canvas_(canvas), on_press_(std::move(on_press)), on_release_(std::move(on_release)) {
  canvas_->installEventFilter(this);
}

ZamrelPlotEvent ZamrelCanvasMouse::plot_event(QCustomPlot* canvas, const QMouseEvent* event) {
  ZamrelPlotEvent out;
  switch (event->button()) {
    case Qt::LeftButton:
      out.button = 1;
      break;
    case Qt::MiddleButton:
      out.button = 2;
      break;
    case Qt::RightButton:
      out.button = 3;
      break;
    default:
      out.button = 0;
  }
  const QPointF pos = event->position();
  out.x = pos.x();
  out.y = pos.y();
  QCPAxisRect* rect = canvas->axisRect();
  if (rect && rect->rect().contains(pos.toPoint())) out.inaxes = rect;
  out.shift = event->modifiers().testFlag(Qt::ShiftModifier);
  return out;
}

bool ZamrelCanvasMouse::eventFilter(QObject* watched, QEvent* event) {
  if (watched != canvas_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (on_press_) on_press_(plot_event(canvas_, static_cast<QMouseEvent*>(event)));
      return true;
    case QEvent::MouseButtonRelease:
      if (on_release_) on_release_(plot_event(canvas_, static_cast<QMouseEvent*>(event)));
      return true;
    default:
      return false;
  }
}
