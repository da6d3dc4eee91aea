#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "support/driver/window_driver.h"
#include "table/zamrel_table_model.h"

// The data table as a test reads and fills it: its rows and cells as shown,
// its headings, the selected rows, its scrolling, and the rows the mode
// shows. The view's pixels and geometry are the widgets' (data_table).
class ZamrelTableDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;
  using Row = ZamrelTableModel::Row;

  int row_count() const;
  Row row(int k) const;
  // The cell's text exactly as the table shows it.
  QString cell_text(int row, int column) const;
  QString heading(int column) const;

  // Rows given by the test, as the refresh or a capture would add them.
  void append_rows(const std::vector<Row>& rows);
  void append_row(const Row& row);
  // Every row goes, as the run reset and a mode switch empty it.
  void clear();

  // Selects the row as the program does, which runs the table's selection
  // handler: the row's point is marked on the graph.
  void select_row(int k);
  // The selected rows, in ascending order.
  std::vector<int> selected_rows() const;

  void scroll_to_top();
  void scroll_to_bottom();

  // Monitor mode's lines and rows brought up to the histories at once, as a
  // switch back to Monitor does, without waiting for the refresh.
  void catch_up_with_histories();

  // The board whose rows the table shows (its UUID); the entries of the
  // drop-down above it, whether it is shown, the entry it shows, and a
  // person's choice of an entry.
  std::string board() const;
  QStringList board_choices() const;
  bool board_choice_shown() const;
  QString board_shown() const;
  void choose_board(const QString& entry);
};
