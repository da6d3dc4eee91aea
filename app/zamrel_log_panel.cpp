#include "app/zamrel_log_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QGroupBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "widgets/zamrel_layout.h"

namespace {

// The height of one line as the text panel lays it out.
int log_line_height(QTextEdit* text) {
  QTextDocument probe;
  probe.setDefaultFont(text->document()->defaultFont());
  probe.setDocumentMargin(0);
  probe.setPlainText(QStringLiteral("X"));
  return static_cast<int>(std::ceil(probe.documentLayout()->blockBoundingRect(probe.begin()).height()));
}

}  // namespace

ZamrelLogPanel::ZamrelLogPanel() : end_of_turn_([this] { flush(); }) {
  log_frame_ = labelled_frame("log");
  auto* layout = new QVBoxLayout(log_frame_);
  layout->setContentsMargins(5, 5, 5, 5);
  text_ = new QTextEdit;
  text_->setReadOnly(true);
  text_->setWordWrapMode(QTextOption::WordWrap);
  text_->setLineWrapMode(QTextEdit::WidgetWidth);
  text_->setAcceptRichText(false);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scrolled to its end the panel shows four whole lines and the document's
  // bottom margin; its top margin scrolls away with the first lines, so it
  // is not counted, or a sliver of a fifth line would show above them.
  const int margins = static_cast<int>(text_->document()->documentMargin()) + 2 * text_->frameWidth();
  text_->setFixedHeight(4 * log_line_height(text_) + margins);
  layout->addWidget(text_);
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
