/*
 * Presents the sample table to accessibility clients as a flat list of children numbered (row + 1)
 * * columns + column, the headings counting as row -1. child() and childAt() turn a number or a
 * screen point into a row and column; cell() then makes the interface on first request and keeps
 * its id in cells_. A cell stores just its table, row and column, and reads text, position and
 * selection from the live table when asked. Changes that may move cells must reach modelChange(),
 * which drops the kept ones.
 */
#include "table/zamrel_accessible_sample_table.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "table/zamrel_sample_table.h"

namespace {

// One cell of the table, or with row -1 the heading of its column.
class AccessibleCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  AccessibleCell(ZamrelSampleTable* table, int row, int column) : table_(table), row_(row), column_(column) {}

  // The lower bounds are not tested here because cell() refuses a row below -1 or a negative
  // column before it makes a cell. A heading stays valid in a model without rows, since -1 is less
  // than 0.
  bool isValid() const override {
    const QAbstractItemModel* model = table_ ? table_->model() : nullptr;
    return model && row_ < model->rowCount() && column_ < model->columnCount();
  }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // Looked up through Qt at each call rather than stored, so a cell holds no pointer to the
  // table's interface.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(table_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    if (row_ < 0) return table_->model()->headerData(column_, Qt::Horizontal, Qt::DisplayRole).toString();
    return index().data(Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  // Clients expect screen coordinates. A heading is measured in the header's own coordinates and a
  // cell in the viewport's, so each is translated from its own widget.
  QRect rect() const override {
    if (!isValid()) return {};
    QHeaderView* header = table_->horizontalHeader();
    if (row_ < 0) {
      const QRect section(header->sectionViewportPosition(column_), 0, header->sectionSize(column_), header->height());
      return section.translated(header->mapToGlobal(QPoint(0, 0)));
    }
    return table_->visualRect(index()).translated(table_->viewport()->mapToGlobal(QPoint(0, 0)));
  }

  QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.readOnly = true;
    // Both rectangles are in screen coordinates. A cell scrolled partly into view still intersects
    // the viewport and so is not marked offscreen.
    const QRect shown(table_->viewport()->mapToGlobal(QPoint(0, 0)), table_->viewport()->size());
    if (row_ >= 0 && !shown.intersects(rect())) state.offscreen = true;
    if (row_ < 0) return state;
    state.selectable = true;
    state.multiSelectable = true;
    state.focusable = true;
    state.selected = isSelected();
    state.focused = table_->hasFocus() && table_->currentIndex() == index();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Headings do not offer the cell interface, which is why indexOfChild() has to find them by
    // their id. The cast matters because the result is a void pointer: it must point at the base
    // that the caller will read it as.
    if (type == QAccessible::TableCellInterface && row_ >= 0) return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
  }

  bool isSelected() const override {
    return row_ >= 0 && isValid() && table_->selectionModel() && table_->selectionModel()->isSelected(index());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    if (!isValid() || table_->horizontalHeader()->isHidden()) return {};
    // The cast is checked because the interface Qt returns for the table could be missing or of
    // another class.
    auto* parent_table = dynamic_cast<ZamrelAccessibleSampleTable*>(parent());
    if (!parent_table) return {};
    return {parent_table->cell(-1, column_)};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  // Call it only after isValid(), or with the table otherwise known to be alive: neither the table
  // nor its model is tested here.
  QModelIndex index() const { return table_->model()->index(row_, column_, table_->rootIndex()); }

  // Becomes null when the table is destroyed, so a cell that outlives it reports itself invalid
  // instead of using a dead pointer.
  QPointer<ZamrelSampleTable> table_;
  int row_;
  int column_;
};

}  // namespace

ZamrelAccessibleSampleTable::ZamrelAccessibleSampleTable(ZamrelSampleTable* table)
    : QAccessibleWidget(table, QAccessible::Table) {}

ZamrelAccessibleSampleTable::~ZamrelAccessibleSampleTable() { forget_cells(); }

// Qt asks with the class names along an object's inheritance chain, so null for any other name
// lets it go on to the next class or factory. The name has to match the table's class name
// exactly.
QAccessibleInterface* ZamrelAccessibleSampleTable::factory(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("ZamrelSampleTable")) return nullptr;
  auto* table = qobject_cast<ZamrelSampleTable*>(object);
  return table ? new ZamrelAccessibleSampleTable(table) : nullptr;
}

ZamrelSampleTable* ZamrelAccessibleSampleTable::table() const { return static_cast<ZamrelSampleTable*>(widget()); }

// Cells are registered with Qt, which deletes them by id. Pointers that cell() returned earlier
// are dead after this call.
void ZamrelAccessibleSampleTable::forget_cells() {
  for (const QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
}

QAccessible::State ZamrelAccessibleSampleTable::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.selectable = true;
  state.multiSelectable = true;
  state.extSelectable = true;
  state.readOnly = true;
  return state;
}

void* ZamrelAccessibleSampleTable::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

int ZamrelAccessibleSampleTable::columnCount() const { return table()->model() ? table()->model()->columnCount() : 0; }

int ZamrelAccessibleSampleTable::rowCount() const { return table()->model() ? table()->model()->rowCount() : 0; }

// Counted in 64 bits, because rows times columns can pass the range of int, and then capped. 1000
// rows of 3 columns give 1001 * 3 = 3003 children.
int ZamrelAccessibleSampleTable::childCount() const {
  const long long cells = (static_cast<long long>(rowCount()) + 1) * columnCount();
  return static_cast<int>(std::min<long long>(cells, INT_MAX));
}

QAccessibleInterface* ZamrelAccessibleSampleTable::cell(int row, int column) const {
  const int columns = columnCount();
  if (column < 0 || column >= columns || row < -1 || row >= rowCount()) return nullptr;
  // With 3 columns, the heading of column 1 is child 1 and the cell at row 0, column 1 is child 4.
  // The number depends on the column count, so kept entries are wrong once that changes.
  const long long child = (static_cast<long long>(row) + 1) * columns + column;
  if (child > INT_MAX) return nullptr;
  const int key = static_cast<int>(child);
  if (const auto found = cells_.constFind(key); found != cells_.constEnd()) {
    return QAccessible::accessibleInterface(*found);
  }
  auto* made = new AccessibleCell(table(), row, column);
  // Registering hands the new interface over to Qt's cache; only the id is kept here, and
  // forget_cells() uses it to delete the cell.
  cells_.insert(key, QAccessible::registerAccessibleInterface(made));
  return made;
}

QAccessibleInterface* ZamrelAccessibleSampleTable::cellAt(int row, int column) const {
  return row < 0 ? nullptr : cell(row, column);
}

QAccessibleInterface* ZamrelAccessibleSampleTable::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || columns == 0) return nullptr;
  // Reverses the numbering of cell(): with 3 columns, index 4 gives row 4 / 3 - 1 = 0 and column 4
  // % 3 = 1. An index past the end gives a row that cell() rejects.
  return cell(index / columns - 1, index % columns);
}

// The key of a heading in cells_ equals its column, so comparing ids over the columns finds it. A
// body cell tells its own row and column, from which the number is computed again. Children of
// another parent give -1.
int ZamrelAccessibleSampleTable::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->parent() != this) return -1;
  if (child->role() == QAccessible::ColumnHeader) {
    for (int column = 0; column < columnCount(); ++column) {
      if (cells_.value(column) == QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child))) return column;
    }
    return -1;
  }
  const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
  if (!cell) return -1;
  const long long index = (static_cast<long long>(cell->rowIndex()) + 1) * columnCount() + cell->columnIndex();
  return index > INT_MAX ? -1 : static_cast<int>(index);
}

QAccessibleInterface* ZamrelAccessibleSampleTable::childAt(int x, int y) const {
  const QPoint global(x, y);
  QHeaderView* header = table()->horizontalHeader();
  // The heading is tried first, since it lies outside the viewport that indexAt() works in. A
  // point beyond the last section has no logical index and gives null.
  if (header->isVisible() && header->rect().contains(header->mapFromGlobal(global))) {
    const int column = header->logicalIndexAt(header->mapFromGlobal(global).x());
    return column < 0 ? nullptr : cell(-1, column);
  }
  const QModelIndex index = table()->indexAt(table()->viewport()->mapFromGlobal(global));
  return index.isValid() ? cell(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* ZamrelAccessibleSampleTable::focusChild() const {
  const QModelIndex current = table()->currentIndex();
  // A current cell alone is not enough: without keyboard focus on the table no child may be
  // reported as focused.
  if (!table()->hasFocus() || !current.isValid()) return nullptr;
  return cell(current.row(), current.column());
}

QString ZamrelAccessibleSampleTable::columnDescription(int column) const {
  return table()->model() ? table()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QList<int> ZamrelAccessibleSampleTable::selectedRows() const {
  QList<int> rows;
  if (!table()->selectionModel()) return rows;
  for (const QModelIndex& index : table()->selectionModel()->selectedRows()) rows.append(index.row());
  // The selection model promises no order for its rows, so they are sorted to give clients a
  // steady one.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int ZamrelAccessibleSampleTable::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

bool ZamrelAccessibleSampleTable::isRowSelected(int row) const {
  return table()->selectionModel() && row >= 0 && row < rowCount() &&
         table()->selectionModel()->isRowSelected(row, table()->rootIndex());
}

// A column is selected when every row is, which only a table of selected rows can say.
QList<int> ZamrelAccessibleSampleTable::selectedColumns() const {
  QList<int> columns;
  for (int column = 0; column < columnCount(); ++column) {
    if (isColumnSelected(column)) columns.append(column);
  }
  return columns;
}

int ZamrelAccessibleSampleTable::selectedColumnCount() const { return static_cast<int>(selectedColumns().size()); }

bool ZamrelAccessibleSampleTable::isColumnSelected(int column) const {
  return table()->selectionModel() && column >= 0 && column < columnCount() && rowCount() > 0 &&
         table()->selectionModel()->isColumnSelected(column, table()->rootIndex());
}

// Counts cells of fully selected rows only, matching selectedCells(): 2 rows of 3 columns make 6.
int ZamrelAccessibleSampleTable::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> ZamrelAccessibleSampleTable::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (const int row : selectedRows()) {
    // Asks cell() for every column of every selected row, so reading a large selection creates and
    // keeps that many interfaces.
    for (int column = 0; column < columnCount(); ++column) cells.append(cell(row, column));
  }
  return cells;
}

bool ZamrelAccessibleSampleTable::selectRow(int row) {
  if (row < 0 || row >= rowCount() || !table()->selectionModel()) return false;
  table()->selectRow(row);
  return true;
}

bool ZamrelAccessibleSampleTable::unselectRow(int row) {
  if (!isRowSelected(row)) return false;
  // Deselects the span from the first to the last column directly in the selection model, leaving
  // other rows and the current cell alone. isRowSelected() has already ruled out a missing
  // selection model and a row out of range.
  const QModelIndex first = table()->model()->index(row, 0, table()->rootIndex());
  const QModelIndex last = table()->model()->index(row, columnCount() - 1, table()->rootIndex());
  table()->selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::Deselect);
  return true;
}

void ZamrelAccessibleSampleTable::modelChange(QAccessibleTableModelChangeEvent* event) {
  // Rows added after the last one leave every cell where it was, as a run
  // appends them; anything else may move cells, so they are made again.
  const bool appended = event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted &&
                        event->lastRow() == rowCount() - 1;
  // The test needs the event to arrive once the rows are in the model: five rows added to 100 give
  // a last row of 104 and a count of 105, and the cells stay. Changed data keeps them too, as they
  // read their text afresh.
  if (!appended && event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) forget_cells();
}

void ZamrelAccessibleSampleTable::current_changed(ZamrelSampleTable* table, const QModelIndex& current) {
  if (!QAccessible::isActive() || !table->hasFocus() || !current.isValid() || !table->model()) return;
  // Must use the same numbering as cell(), because the client passes this number back to child().
  // The event names the child by number, so no cell interface is made here.
  const long long child = (static_cast<long long>(current.row()) + 1) * table->model()->columnCount() + current.column();
  if (child > INT_MAX) return;
  QAccessibleEvent event(table, QAccessible::Focus);
  event.setChild(static_cast<int>(child));
  QAccessible::updateAccessibility(&event);
}

void ZamrelAccessibleSampleTable::selection_changed(ZamrelSampleTable* table) {
  if (!QAccessible::isActive()) return;
  // Says only that the selection inside the table changed, without naming cells; a client that
  // wants details asks for the selected rows.
  QAccessibleEvent event(table, QAccessible::SelectionWithin);
  QAccessible::updateAccessibility(&event);
}
