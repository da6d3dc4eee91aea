#include "widgets/zamrel_elided_label.h"

#include <QPainter>
#include <QStyle>

ZamrelElidedLabel::ZamrelElidedLabel(int max_width, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setMaximumWidth(max_width);
}

QString ZamrelElidedLabel::shown_text() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ZamrelElidedLabel::update_tool_tip() {
  const QString tip = shown_text() == text() ? QString() : text();
  if (toolTip() != tip) setToolTip(tip);
}

// QLabel says nothing when its text changes, but a change is always drawn:
// the tooltip follows at the next paint, before a pointer can rest on it.
void ZamrelElidedLabel::paintEvent(QPaintEvent*) {
  update_tool_tip();
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), shown_text(), foregroundRole());
}

void ZamrelElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  update_tool_tip();
}
