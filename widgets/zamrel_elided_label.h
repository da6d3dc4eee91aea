#pragma once

#include <QLabel>

// A one-line plain-text label that never grows past `max_width` pixels: a
// longer text keeps all of itself in text() but is drawn cut short with an
// ellipsis, its whole in the tooltip. Text from outside the program (a
// board's unit) cannot push its neighbours out of the window so.
class ZamrelElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ZamrelElidedLabel(int max_width, QWidget* parent = nullptr);

  // The text as drawn: text() itself while it fits.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The tooltip holds the whole text while the drawing cuts it.
  void update_tool_tip();
};
