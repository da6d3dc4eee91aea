#pragma once

#include <QAbstractItemView>
#include <QColor>
#include <QHash>
#include <QRawFont>

class QHeaderView;

// The data table's view: rows of one height under a header of columns, no
// row header. A general table view keeps an entry per row in its row header
// and walks all of them after every insertion, which a run of millions of
// rows pays at every refresh; here a row's place is its index times the row
// height. Cells are short numbers, drawn centred from a cache of glyphs
// rather than laid out as text one by one; a number wider than its cell is
// cut there with an ellipsis. Accessibility clients read it as a table
// (ZamrelAccessibleSampleTable).
class ZamrelSampleTable : public QAbstractItemView {
  Q_OBJECT
  Q_PROPERTY(QColor gridColor READ grid_color WRITE set_grid_color)

 public:
  explicit ZamrelSampleTable(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  QHeaderView* horizontalHeader() const { return header_; }
  void setColumnWidth(int column, int width);
  void set_row_height(int height);
  int row_height() const { return row_height_; }
  QColor grid_color() const { return grid_color_; }
  void set_grid_color(const QColor& color);
  // Selects the whole row and makes it the current one, as a click on it would.
  void selectRow(int row);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  QSize viewportSizeHint() const override;

 private:
  int rows() const;
  int first_row() const;     // the row at the top of the viewport
  int visible_rows() const;  // whole rows the viewport holds
  int row_at(int y) const;   // unclamped
  int column_x(int column) const;
  void select_rows(int from, int to, QItemSelectionModel::SelectionFlags command);
  void draw_number(QPainter& painter, const QRect& cell, const QString& text, int alignment);
  // Through the general text layout: kept inside the cell, and cut with an
  // ellipsis when it is wider than the cell.
  void draw_text_in_cell(QPainter& painter, const QRect& cell, const QString& text, int alignment);

  QHeaderView* header_;
  int row_height_ = 24;
  bool laying_out_ = false;
  QColor grid_color_{0xde, 0xe2, 0xe6};
  // Glyph index and advance of each character drawn so far, and where text
  // sits in a cell, for the font and style in use.
  QRawFont raw_font_;
  int text_ascent_ = 0, text_height_ = 0, text_margin_ = 0;
  QHash<char16_t, QPair<quint32, qreal>> glyphs_;
};
