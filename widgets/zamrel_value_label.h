#pragma once

#include <QColor>
#include <QLabel>

// A live value. Readings come many times a second; a label without a face of
// its own has the panel and the window behind it painted again for each one.
// This one paints its face in the colour behind it, so a reading repaints
// the label alone. A text wider than the label is drawn in a smaller font
// that fits, never cut.
class ZamrelValueLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ZamrelValueLabel(const QColor& face, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor face_;
};
