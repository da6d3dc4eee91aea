/*
 * Reads the data table through Qt's accessibility interfaces and checks the answers against the
 * model, the view and the plot. The fixture opens a window with two sensors, and a test fills the
 * table through Monitor refresh passes, rows appended by the driver, or button presses. It then
 * questions the interface that QAccessible gives for the table widget. Cell interfaces are made on
 * request and kept, so pointers are compared as well as texts. A selection made through the
 * interface has to arrive in the table's own selection and, from there, at the markers on the
 * plot.
 */
#include <qcustomplot.h>

#include <QAccessible>
#include <QHeaderView>
#include <QRadioButton>

#include "plot/zamrel_dense_graph.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/sensor_window_fixture.h"
#include "support/settle_events.h"
#include "table/zamrel_accessible_sample_table.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

// The data table as an accessibility client reads it.
class SampleTableAccess : public SensorWindowTest {
 protected:
  void SetUp() override {
    make_app();
    // The offscreen checks rest on this size: with 60 rows, row 0 must be in view after a scroll
    // to the top, and row 59 must not.
    win->window()->resize(1200, 800);
    voltage = add_sensor("Voltage", "V");
    current = add_sensor("Current", "mA");
  }
  // A Monitor run of `count` sample pairs, shown by the refresh passes.
  void monitor_run(int count) {
    // The two values change by a fixed step per sample, so a reading from the wrong row differs.
    // Sample 31, for example, is 3.3 - 0.0217 = 3.2783 V and 120 + 11.47 = 131.47 mA.
    std::vector<double> v, i;
    for (int k = 0; k < count; ++k) {
      v.push_back(3.3 - 0.0007 * k);
      i.push_back(120.0 + 0.37 * k);
    }
    set_history(voltage, v);
    set_history(current, i);
    win->pretend_running(true);
    while (table_driver().row_count() < count) monitor().refresh_pass();
    win->pretend_running(false);
    // ASSERT_TRUE needs a function that returns void, and on failure it returns from this helper
    // alone, not from the test that called it.
    ASSERT_TRUE(settle_events());
  }
  // Qt makes the interface on the first query and caches it, so repeated calls give the same
  // object and no test deletes it. The cast gives null if an interface of another class answers
  // for the widget.
  ZamrelAccessibleSampleTable* table_access() const {
    return dynamic_cast<ZamrelAccessibleSampleTable*>(QAccessible::queryAccessibleInterface(win->widgets().data_table));
  }
  ZamrelInspectionDriver inspection() const { return ZamrelInspectionDriver(*win); }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelTableDriver table_driver() const { return ZamrelTableDriver(*win); }

  SensorPtr voltage;
  SensorPtr current;
};

TEST_F(SampleTableAccess, ATableWithItsHeadingsCountsAndEveryCellAsDrawn) {
  monitor_run(60);
  ZamrelAccessibleSampleTable* table = table_access();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  EXPECT_EQ(table->text(QAccessible::Name), "Data Table");
  QAccessibleTableInterface* grid = table->tableInterface();
  ASSERT_NE(grid, nullptr);
  const auto w = win->widgets();
  const QAbstractItemModel* model = w.table_model;
  EXPECT_EQ(grid->rowCount(), 60);
  EXPECT_EQ(grid->columnCount(), 3);
  // The headings count as one more row of children ahead of the data: 61 * 3 = 183.
  EXPECT_EQ(table->childCount(), (60 + 1) * 3);

  for (int column = 0; column < 3; ++column) {
    const QString heading = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(grid->columnDescription(column), heading);
    // Children 0 to 2 are the headings, and their parent is the table interface itself.
    QAccessibleInterface* header = table->child(column);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(header->text(QAccessible::Name), heading);
    EXPECT_EQ(header->parent(), table);
  }
  EXPECT_EQ(table->child(0)->text(QAccessible::Name), "Time (s)");

  for (const int row : {0, 31, 59}) {
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      QAccessibleInterface* cell = grid->cellAt(row, column);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->role(), QAccessible::Cell);
      EXPECT_EQ(cell->text(QAccessible::Name), table_driver().cell_text(row, column));
      QAccessibleTableCellInterface* place = cell->tableCellInterface();
      ASSERT_NE(place, nullptr);
      EXPECT_EQ(place->rowIndex(), row);
      EXPECT_EQ(place->columnIndex(), column);
      EXPECT_EQ(place->table(), table);
      ASSERT_EQ(place->columnHeaderCells().size(), 1);
      EXPECT_EQ(place->columnHeaderCells()[0], table->child(column));
      // The same interface however it is reached.
      const int index = table->indexOfChild(cell);
      // The added 1 skips the headings: row 31, column 2 is child 32 * 3 + 2 = 98.
      EXPECT_EQ(index, (row + 1) * 3 + column);
      EXPECT_EQ(table->child(index), cell);
      EXPECT_EQ(grid->cellAt(row, column), cell);
    }
  }
  // Row 60 and column 3 are one past the end; they give null and are not clamped to the last cell.
  EXPECT_EQ(grid->cellAt(60, 0), nullptr);
  EXPECT_EQ(grid->cellAt(0, 3), nullptr);

  // Where a cell is on the screen, and what is under a point.
  table_driver().scroll_to_top();
  const QModelIndex first = w.table_model->index(0, 1);
  // visualRect() answers in viewport coordinates and an accessibility rect is in screen
  // coordinates, so the viewport's origin on the screen is added.
  const QRect on_screen =
      w.data_table->visualRect(first).translated(w.data_table->viewport()->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(grid->cellAt(0, 1)->rect(), on_screen);
  EXPECT_EQ(table->childAt(on_screen.center().x(), on_screen.center().y()), grid->cellAt(0, 1));
  EXPECT_FALSE(grid->cellAt(0, 1)->state().offscreen);
  // A cell scrolled out of view still has an interface; only its state tells that it cannot be
  // seen.
  EXPECT_TRUE(grid->cellAt(59, 1)->state().offscreen);
}

// The counts come without a cell interface being made, however many rows there are, and asking for
// the last cell makes that one and none before it. cells_made() is the measure of this through the
// append and the reset.
TEST_F(SampleTableAccess, NothingIsMadePerRowUntilAClientAsksAndRowsThatGoAreLet) {
  table_driver().append_rows(std::vector<ZamrelTableModel::Row>(200000, ZamrelTableModel::Row{1.0, 3.3, 120.0}));
  ZamrelAccessibleSampleTable* table = table_access();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->tableInterface()->rowCount(), 200000);
  EXPECT_EQ(table->childCount(), 200001 * 3);
  EXPECT_EQ(table->cells_made(), 0);
  QAccessibleInterface* cell = table->tableInterface()->cellAt(199999, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), "120.0");
  EXPECT_EQ(table->cells_made(), 1);

  // Rows appended keep the cells made; a reset lets them go. Qt hands the
  // view's model changes to the interface only while a client listens, so
  // the test hands them over as Qt does.
  QAccessibleTableModelChangeEvent appended(win->widgets().data_table, QAccessibleTableModelChangeEvent::RowsInserted);
  table_driver().append_row({2.0, 3.2, 121.0});
  // The rows before ran from 0 to 199999, so the one appended is 200000, both first and last of
  // the inserted span.
  appended.setFirstRow(200000);
  appended.setLastRow(200000);
  table->modelChange(&appended);
  EXPECT_EQ(table->cells_made(), 1);
  // The id is taken while the interface exists. After the reset is handed over, `cell` must not be
  // used any more, but the id can still be looked up.
  const QAccessible::Id kept = QAccessible::uniqueId(cell);
  table_driver().clear();
  // The rows are gone but the reset has not been handed over yet, so the interface still exists
  // and reports itself invalid.
  EXPECT_FALSE(cell->isValid());
  QAccessibleTableModelChangeEvent reset(win->widgets().data_table, QAccessibleTableModelChangeEvent::ModelReset);
  table->modelChange(&reset);
  EXPECT_EQ(table->cells_made(), 0);
  EXPECT_EQ(QAccessible::accessibleInterface(kept), nullptr);
  EXPECT_EQ(table->tableInterface()->rowCount(), 0);
  // The headings stay without rows: (0 + 1) * 3.
  EXPECT_EQ(table->childCount(), 3);
}

TEST_F(SampleTableAccess, SelectingARowThroughTheInterfaceSelectsItsPointAsAClickDoes) {
  monitor_run(40);
  ZamrelAccessibleSampleTable* table = table_access();
  ASSERT_NE(table, nullptr);
  QAccessibleTableInterface* grid = table->tableInterface();
  EXPECT_TRUE(grid->selectedRows().isEmpty());

  ASSERT_TRUE(grid->selectRow(12));
  EXPECT_EQ(table_driver().selected_rows(), std::vector<int>{12});
  EXPECT_EQ(grid->selectedRows(), QList<int>{12});
  EXPECT_EQ(grid->selectedRowCount(), 1);
  EXPECT_TRUE(grid->isRowSelected(12));
  EXPECT_EQ(grid->selectedCellCount(), 3);
  EXPECT_TRUE(grid->cellAt(12, 0)->state().selected);
  EXPECT_FALSE(grid->cellAt(11, 0)->state().selected);
  // The table's selection handler marked the sample on both lines.
  ASSERT_NE(inspection().marker(), nullptr);
  ASSERT_NE(inspection().current_line_marker(), nullptr);
  // Row 12 and sample 12 of the line are the same measurement, so the marker must match its key
  // and value exactly.
  const ZamrelDenseGraph* line = monitor().voltage_line();
  EXPECT_EQ(inspection().marker()->data()->at(0)->key, line->sample(12).key);
  EXPECT_EQ(inspection().marker()->data()->at(0)->value, line->sample(12).value);
  ASSERT_NE(inspection().annotation(), nullptr);

  // Another row replaces it, as a click does.
  ASSERT_TRUE(grid->selectRow(30));
  EXPECT_EQ(grid->selectedRows(), QList<int>{30});
  EXPECT_EQ(inspection().marker()->data()->at(0)->key, line->sample(30).key);
  // Rows run from 0 to 39, and a column cannot be selected. A refused call leaves the selection as
  // it was.
  EXPECT_FALSE(grid->selectRow(40));
  EXPECT_FALSE(grid->selectColumn(1));
  EXPECT_EQ(grid->selectedRows(), QList<int>{30});

  // Row 12 lost its selection to row 30, so there is nothing to take away and the call returns
  // false.
  EXPECT_FALSE(grid->unselectRow(12));
  EXPECT_TRUE(grid->unselectRow(30));
  EXPECT_TRUE(grid->selectedRows().isEmpty());
}

TEST_F(SampleTableAccess, ButtonModeRowsReadAsTheTableShowsThem) {
  win->widgets().button_rb->click();
  win->pretend_running(true);  // presses count only during a run
  for (const auto& [v, i] : std::vector<std::pair<double, double>>{{3.3, 120}, {3.0, 200.25}}) {
    // Ten equal samples give the same reading whether a press takes the last one or a mean.
    set_history(voltage, std::vector<double>(10, v));
    set_history(current, std::vector<double>(10, i));
    win->link_button_press();
  }
  ASSERT_TRUE(settle_events());
  QAccessibleTableInterface* grid = table_access()->tableInterface();
  ASSERT_EQ(grid->rowCount(), 2);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < grid->columnCount(); ++column) {
      EXPECT_EQ(grid->cellAt(row, column)->text(QAccessible::Name), table_driver().cell_text(row, column));
    }
  }
  // 200.25 is exact in binary and so a true tie at one decimal; the even digit wins, giving 200.2
  // and not 200.3.
  EXPECT_EQ(grid->cellAt(1, 2)->text(QAccessible::Name), "200.2");
}

}  // namespace
