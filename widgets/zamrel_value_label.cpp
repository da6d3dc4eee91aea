/*
 * Paints an opaque face, then QLabel's own content over it.
 */
#include "widgets/zamrel_value_label.h"

#include <QPaintEvent>
#include <QPainter>

ZamrelValueLabel::ZamrelValueLabel(const QColor& face, QWidget* parent) : QLabel(parent), face_(face) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZamrelValueLabel::paintEvent(QPaintEvent* event) {
  {
    // Must end before QLabel opens its own painter on this widget.
    QPainter painter(this);
    painter.fillRect(event->rect(), face_);
  }
  QLabel::paintEvent(event);
}
