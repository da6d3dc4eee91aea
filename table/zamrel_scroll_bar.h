#pragma once

#include <QScrollBar>

// A scroll bar that repaints only when what it shows changes. The data
// table's range grows at every refresh of a run, yet the slider of a long
// run moves a pixel only now and then; a general scroll bar repaints itself,
// and the frame around it, at every change of range or value.
class ZamrelScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Look {
    QRect slider;  // the arrows' state follows the ends of the range
    bool at_minimum = false;
    bool at_maximum = false;
    bool operator==(const Look& other) const {
      return slider == other.slider && at_minimum == other.at_minimum && at_maximum == other.at_maximum;
    }
  };
  Look look() const;

  Look painted_;
  bool check_pending_ = false;
};
