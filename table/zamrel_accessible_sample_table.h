#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class ZamrelSampleTable;

// What screen readers and other accessibility clients see of the data table:
// a table with a heading cell per column, then its cells row by row, each
// with the text the table draws, and the selected rows. A cell's interface
// is made only when a client asks for it and kept until the rows change
// under it, so a run of millions of rows costs nothing until it is read.
// Selecting a row here selects it as a click does.
class ZamrelAccessibleSampleTable : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ZamrelAccessibleSampleTable(ZamrelSampleTable* table);
  ~ZamrelAccessibleSampleTable() override;

  // The factory that gives sample tables this interface; the table installs it.
  static QAccessibleInterface* factory(const QString& class_name, QObject* object);
  // Tell the clients, when there are any, that the current cell moved or
  // the selection changed.
  static void current_changed(ZamrelSampleTable* table, const QModelIndex& current);
  static void selection_changed(ZamrelSampleTable* table);

  QAccessible::Role role() const override { return QAccessible::Table; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override;
  int selectedRowCount() const override;
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int) override { return false; }  // rows are selected whole
  bool unselectRow(int row) override;
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  // The heading cell of `column` (row -1), or a cell of the table.
  QAccessibleInterface* cell(int row, int column) const;
  ZamrelSampleTable* table() const;
  // How many cell interfaces exist now: only those a client asked for.
  int cells_made() const { return static_cast<int>(cells_.size()); }

 private:
  void forget_cells();

  // Child index to the registered interface of that cell.
  mutable QHash<int, QAccessible::Id> cells_;
};
