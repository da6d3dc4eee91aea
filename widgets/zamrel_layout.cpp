/*
 * Stateless helpers for building widgets; those that create one return it without a parent, for
 * the caller to place or own.
 */
#include "widgets/zamrel_layout.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>

#include "widgets/zamrel_qtext.h"

QFont arial(int points, bool bold) {
  QFont font(QStringLiteral("Arial"), points);
  font.setBold(bold);
  return font;
}

// Replaces the label's whole style sheet, so any earlier rule set on it is lost.
void set_colour(QLabel* label, const QString& colour) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
}

void add_padded(QBoxLayout* layout, QWidget* widget, int left, int right, int stretch) {
  // Zero adds no spacer item to the layout.
  if (left) layout->addSpacing(left);
  layout->addWidget(widget, stretch);
  if (right) layout->addSpacing(right);
}

QFrame* vertical_separator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

int widest_text(const QFont& font, const QStringList& texts) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  // Widths of 40 and 55 give 57; an empty list gives 2.
  return widest + 2;
}

QGroupBox* labelled_frame(const char* key) {
  auto* frame = new QGroupBox(get_qtext(key));
  frame->setContentsMargins(0, 0, 0, 0);
  return frame;
}
