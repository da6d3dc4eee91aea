#pragma once

#include <QStringList>

#include "widgets/zamrel_once_per_turn.h"

class QTextEdit;

// The log panel's text: read-only, scrolled to the newest line, holding the
// newest kMaxLines lines and, until kDropLines more have come, those before
// them. Lines added during a turn of the event loop are laid out together at
// its end, and the oldest go kDropLines at a time (each removal at the top
// moves every line below it), so that a flood of lines (a button stuck down)
// costs little a turn and the memory of kMaxLines + kDropLines lines at
// most. UI thread.
class ZamrelLogPanel {
 public:
  static constexpr int kMaxLines = 10000;
  static constexpr int kDropLines = 1000;

  // `text` is the panel's widget; it is owned by its parent widget.
  explicit ZamrelLogPanel(QTextEdit* text);

  void append(const QString& line);
  // Lays out the lines still waiting for the end of the turn now.
  void flush();
  QTextEdit* text() const { return text_; }

 private:
  QTextEdit* text_;
  QStringList waiting_;
  ZamrelOncePerTurn end_of_turn_;
};
