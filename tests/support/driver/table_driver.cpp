/*
 * Reads and fills the rows through the table's model, and selects and scrolls through its view.
 * Rows given here go straight into the model and leave the sensors' histories as they are. The
 * choice of board is worked through the drop-down.
 */
#include "support/driver/table_driver.h"

#include <QComboBox>
#include <QMainWindow>
#include <QItemSelectionModel>
#include <algorithm>

#include "app/zamrel_view_control.h"
#include "table/zamrel_sample_table.h"

int ZamrelTableDriver::row_count() const { return views().table_model()->rowCount(); }
ZamrelTableDriver::Row ZamrelTableDriver::row(int k) const { return views().table_model()->row(k); }
QString ZamrelTableDriver::cell_text(int row, int column) const { return views().table_model()->cell_text(row, column); }
QString ZamrelTableDriver::heading(int column) const {
  return views().table_model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void ZamrelTableDriver::append_rows(const std::vector<Row>& rows) { views().table_model()->append_rows(rows); }
void ZamrelTableDriver::append_row(const Row& row) { views().table_model()->append_row(row); }
void ZamrelTableDriver::clear() { views().table_model()->clear(); }

void ZamrelTableDriver::select_row(int k) { views().data_table()->selectRow(k); }

std::vector<int> ZamrelTableDriver::selected_rows() const {
  std::vector<int> rows;
  // Qt promises no order for selectedRows(), hence the sort: a selection reported as 4, 1, 3 comes
  // back as 1, 3, 4.
  for (const QModelIndex& index : views().data_table()->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ZamrelTableDriver::scroll_to_top() { views().data_table()->scrollToTop(); }
void ZamrelTableDriver::scroll_to_bottom() { views().data_table()->scrollToBottom(); }

void ZamrelTableDriver::catch_up_with_histories() { views()._refresh_monitor(); }

std::string ZamrelTableDriver::board() const { return views().boards().table_board(); }

QStringList ZamrelTableDriver::board_choices() const {
  QStringList out;
  const QComboBox* box = views().table_board_box();
  for (int k = 0; k < box->count(); ++k) out << box->itemText(k);
  return out;
}

bool ZamrelTableDriver::board_choice_shown() const {
  // Asked relative to the window, so the answer does not depend on the window itself being on the
  // screen.
  return views().table_board_box()->isVisibleTo(driver().window());
}

QString ZamrelTableDriver::board_shown() const { return views().table_board_box()->currentText(); }

void ZamrelTableDriver::choose_board(const QString& entry) {
  QComboBox* box = views().table_board_box();
  const int index = box->findText(entry);
  // An entry that is not in the list leaves the choice as it was, without an error.
  if (index < 0) return;
  // As a person's choice in the list: the box's own signal for it.
  box->setCurrentIndex(index);
  // setCurrentIndex() does not emit activated(), so handlers connected to it run only through this
  // line. The index is set first, so that they find the new entry current.
  emit box->activated(index);
}
