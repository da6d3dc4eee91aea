/*
 * Paints a cell straight onto the painter: the background when selected, then one line of text in
 * the matching colour.
 */
#include "views/zamrel_table_delegate.h"

#include <QPainter>

void ZamrelTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  // The palette has separate colours for a window that is not active.
  const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
  if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  painter->setFont(option.font);
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  const QVariant alignment = index.data(Qt::TextAlignmentRole);
  // A model that gives no alignment gets centred text.
  const int flags = alignment.isValid() ? alignment.toInt() : int(Qt::AlignCenter);
  painter->drawText(option.rect, flags | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
}
