#pragma once

#include <QString>
#include <string>
#include <vector>

#include "sensors/zamrel_mark.h"
#include "support/driver/window_driver.h"

class QLineEdit;
class QPushButton;
class QWidget;

// The marks a person puts on a run: the note field and the Mark button in
// the toolbar, the key M, and the marks as the Monitor graph shows them.
class ZamrelMarksDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  QLineEdit* note_field() const;
  QPushButton* mark_button() const;
  void press_mark();

  // The marks the graph holds, in the order they came.
  std::vector<ZamrelMark> marks() const;
  // The lines on the graph now, and the text beside each (empty for none),
  // as drawn (the plot's own text).
  std::size_t lines_drawn() const;
  std::vector<QString> labels_drawn() const;
  // The time each line is drawn at.
  std::vector<double> line_times() const;
};
