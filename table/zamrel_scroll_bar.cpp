#include "table/zamrel_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

ZamrelScrollBar::Look ZamrelScrollBar::look() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
          value() == minimum(), value() == maximum()};
}

void ZamrelScrollBar::sliderChange(SliderChange) {
  // A refresh changes the range and then the value; the bar is judged once
  // both have come, by how it would look then.
  if (check_pending_) return;
  check_pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        check_pending_ = false;
        if (!(look() == painted_)) update();
      },
      Qt::QueuedConnection);
}

void ZamrelScrollBar::paintEvent(QPaintEvent* event) {
  painted_ = look();
  QScrollBar::paintEvent(event);
}
