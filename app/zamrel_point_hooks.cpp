#include <QTableView>

#include "app/zamrel_app.h"

// Point inspection builds on these hooks: the selection markers, the
// annotation box and the hit test join them there.

void ZamrelApp::_clear_point_selection() {
  if (!data_table) return;  // the plot surface is made before the table
  detach_table_select();
  data_table->clearSelection();
  attach_table_select();
}

void ZamrelApp::_on_table_select() {}

void ZamrelApp::_on_plot_press() {}

void ZamrelApp::_on_plot_release() {}

void ZamrelApp::on_button_press() {
  // A press counts only in Button mode; the capture joins here with the V/I view.
  if (mode != "button") return;
}
