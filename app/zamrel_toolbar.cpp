/*
 * Appends the controls' ready-made widgets to three rows that the caller supplies. The order of
 * the calls is the order on screen, and nothing is kept between them, so the three methods do not
 * depend on each other. Calling one twice on a row would add its separators or stretch again.
 */
#include "app/zamrel_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/zamrel_compare_control.h"
#include "app/zamrel_export_control.h"
#include "app/zamrel_open_run_control.h"
#include "app/zamrel_mark_control.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_settings_control.h"
#include "app/zamrel_view_control.h"
#include "widgets/zamrel_layout.h"

void ZamrelToolbar::build_toolbar(QHBoxLayout* toolbar) const {
  add_padded(toolbar, run_.scan_btn(), 2, 2);
  add_padded(toolbar, run_.start_btn(), 2, 2);

  add_padded(toolbar, vertical_separator(), 10, 10);

  add_padded(toolbar, run_.status_text_label(), 0, 5);
  add_padded(toolbar, run_.status_label(), 0, 10);

  add_padded(toolbar, vertical_separator(), 10, 10);

  add_padded(toolbar, views_.mode_label(), 0, 5);
  add_padded(toolbar, views_.monitor_rb(), 0, 0);
  add_padded(toolbar, views_.button_rb(), 10, 0);
  // Its 10 px on the left live inside it, so that hidden it leaves the
  // separator right after the Button radio button.
  toolbar->addWidget(views_.button_mode_frame());
  // Monitor mode's marks in the same place, Button mode's controls hidden.
  toolbar->addWidget(marks_.mark_frame());

  add_padded(toolbar, vertical_separator(), 10, 10);

  add_padded(toolbar, exports_.export_btn(), 2, 2);
  add_padded(toolbar, exports_.save_graph_btn(), 2, 2);

  // Takes up the spare width, so Settings stays at the far end of the row however wide the window
  // is.
  toolbar->addStretch(1);
  add_padded(toolbar, settings_.settings_btn(), 2, 2);
}

void ZamrelToolbar::place_run_files(QHBoxLayout* row) const {
  add_padded(row, runs_.open_btn(), 2, 2);
  add_padded(row, compare_.compare_btn(), 2, 2);
  add_padded(row, compare_.clear_btn(), 2, 0);
}

void ZamrelToolbar::place_resolution_presets(QHBoxLayout* res_row) const {
  add_padded(res_row, run_.res_label(), 0, 5);
  // The label already brings 5 px after it, so the first button adds 0 and the later ones 5, which
  // keeps the gaps equal.
  bool first = true;
  for (QRadioButton* rb : run_.res_buttons()) {
    add_padded(res_row, rb, first ? 0 : 5, 0);
    first = false;
  }
}
