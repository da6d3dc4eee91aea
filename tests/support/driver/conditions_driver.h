#pragma once

#include <QString>
#include <string>
#include <vector>

#include "analysis/zamrel_stop_conditions.h"
#include "support/driver/window_driver.h"

class QPushButton;
class ZamrelConditionsDialog;

// The stop conditions as a person sets them beside Start: the button, its
// dialog's rows and Close, what is left of them during a run, and the mark
// a warning leaves on a board's live row.
class ZamrelConditionsDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  QPushButton* button() const;
  // Presses the button; the dialog it opened, or null.
  ZamrelConditionsDialog* open();
  ZamrelConditionsDialog* dialog() const;
  // In the open dialog: Add pressed and its new row filled in as given
  // (the kind and the board chosen in their drop-downs, the level typed).
  void add(ZamrelStopCondition::Kind kind, const QString& level, int samples = 5, const std::string& board = {},
           bool warn_only = false);
  void press_close();

  // The conditions the next run starts with.
  std::vector<ZamrelStopCondition> conditions() const;
  // What the window shows of them during a run.
  QString remaining() const;
  // Whether the board's live row carries a warning's mark, and its text.
  bool row_warned(const std::string& uuid) const;
  QString row_warning(const std::string& uuid) const;
};
