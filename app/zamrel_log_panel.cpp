#include "app/zamrel_log_panel.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

ZamrelLogPanel::ZamrelLogPanel(QTextEdit* text) : text_(text), end_of_turn_([this] { flush(); }) {
  // A read-only log is never undone; kept, the undo steps would hold every
  // line ever added and dropped.
  text_->setUndoRedoEnabled(false);
}

void ZamrelLogPanel::append(const QString& line) {
  waiting_.push_back(line);
  end_of_turn_.request();
}

void ZamrelLogPanel::flush() {
  if (waiting_.isEmpty()) return;
  // More lines than the panel keeps: only the newest are laid out at all.
  if (waiting_.size() > kMaxLines) waiting_.erase(waiting_.begin(), waiting_.end() - kMaxLines);
  const QString lines = waiting_.join(QLatin1Char('\n'));
  waiting_.clear();
  text_->setReadOnly(false);
  QTextCursor cursor = text_->textCursor();
  cursor.movePosition(QTextCursor::End);
  // The break goes before every line but the first, so the panel ends with
  // the newest line rather than an empty one.
  cursor.insertText(text_->document()->isEmpty() ? lines : QStringLiteral("\n") + lines);
  // Each line is a block of the document.
  QTextDocument* document = text_->document();
  if (document->blockCount() > kMaxLines + kDropLines) {
    QTextCursor oldest(document);
    oldest.setPosition(document->findBlockByNumber(document->blockCount() - kMaxLines).position(),
                       QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
  }
  text_->setTextCursor(cursor);
  text_->ensureCursorVisible();
  text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
  text_->setReadOnly(true);
}
