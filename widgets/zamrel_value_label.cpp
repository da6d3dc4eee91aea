#include "widgets/zamrel_value_label.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

ZamrelValueLabel::ZamrelValueLabel(const QColor& face, QWidget* parent) : QLabel(parent), face_(face) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZamrelValueLabel::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), face_);
  const QRect area = contentsRect();
  const qreal wide = QFontMetricsF(font()).horizontalAdvance(text());
  if (wide <= area.width() || area.width() <= 0) {
    painter.end();
    QLabel::paintEvent(event);
    return;
  }
  // A word where a number stands ("unit unknown") is drawn smaller rather
  // than cut, since the label keeps the width of a number.
  QFont smaller = font();
  smaller.setPointSizeF(font().pointSizeF() * area.width() / wide * 0.98);
  painter.setFont(smaller);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(area, static_cast<int>(alignment()), text());
}
