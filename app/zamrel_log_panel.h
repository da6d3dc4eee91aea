#pragma once

#include <QStringList>

#include "widgets/zamrel_once_per_turn.h"

class QGroupBox;
class QTextEdit;

// The log panel: a labelled frame around a text four lines high, without a
// scroll bar. The text is read-only, scrolled to the newest line, holding the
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

  // Builds the panel's widgets; the window owns them once it places log_frame().
  ZamrelLogPanel();
  ZamrelLogPanel(const ZamrelLogPanel&) = delete;
  ZamrelLogPanel& operator=(const ZamrelLogPanel&) = delete;

  void append(const QString& line);
  // Lays out the lines still waiting for the end of the turn now.
  void flush();
  QGroupBox* log_frame() const { return log_frame_; }
  QTextEdit* log_text() const { return text_; }

 private:
  QGroupBox* log_frame_ = nullptr;
  QTextEdit* text_ = nullptr;
  QStringList waiting_;
  ZamrelOncePerTurn end_of_turn_;
};
