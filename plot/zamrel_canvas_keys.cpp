/*
 * Filters the canvas's events and runs the handler stored for a pressed key.
 */
#include "plot/zamrel_canvas_keys.h"

#include <QKeyEvent>
#include <QWidget>

ZamrelCanvasKeys::ZamrelCanvasKeys(QWidget* canvas, QObject* owner) : QObject(owner), canvas_(canvas) {
  canvas_->setFocusPolicy(Qt::ClickFocus);
  canvas_->installEventFilter(this);
}

// A second handler for the same key replaces the first.
void ZamrelCanvasKeys::on(int key, std::function<void()> handler) { handlers_[key] = std::move(handler); }

bool ZamrelCanvasKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != canvas_ || event->type() != QEvent::KeyPress) return false;
  const auto found = handlers_.find(static_cast<QKeyEvent*>(event)->key());
  // Returning false lets the key press go on to the canvas.
  if (found == handlers_.end() || !found->second) return false;
  found->second();
  return true;
}
