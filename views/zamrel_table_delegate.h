#pragma once

#include <QStyledItemDelegate>

// Draws the data table's cells: a short number centred in its cell, on the
// selection colour when its row is selected. The general item delegate lays
// every cell out as rich, elidable text through the style, which made the
// table's repaint cost more than the graph's.
class ZamrelTableDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
