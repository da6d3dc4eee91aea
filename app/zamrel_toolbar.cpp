#include "app/zamrel_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>

#include "app/zamrel_app.h"
#include "app/zamrel_export_control.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_settings_control.h"
#include "app/zamrel_view_control.h"
#include "widgets/zamrel_layout.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

void ZamrelToolbar::build_toolbar(QHBoxLayout* toolbar) {
  ZamrelApp* app = &app_;
  const ZamrelRunControl& run = app->run_control();
  add_padded(toolbar, run.scan_btn(), 2, 2);
  add_padded(toolbar, run.start_btn(), 2, 2);

  add_padded(toolbar, vertical_separator(), 10, 10);

  add_padded(toolbar, run.status_text_label(), 0, 5);
  add_padded(toolbar, run.status_label(), 0, 10);

  add_padded(toolbar, vertical_separator(), 10, 10);

  const ZamrelViewControl& views = app->view_control();
  add_padded(toolbar, views.mode_label(), 0, 5);
  add_padded(toolbar, views.monitor_rb(), 0, 0);
  add_padded(toolbar, views.button_rb(), 10, 0);
  toolbar->addWidget(views.button_mode_frame());

  add_padded(toolbar, vertical_separator(), 10, 10);

  add_padded(toolbar, app->export_control().export_btn(), 2, 2);
  add_padded(toolbar, app->export_control().save_graph_btn(), 2, 2);

  toolbar->addStretch(1);
  add_padded(toolbar, app->settings_control().settings_btn(), 2, 2);
}

void ZamrelToolbar::place_resolution_presets(QHBoxLayout* res_row) {
  const ZamrelRunControl& run = app_.run_control();
  add_padded(res_row, run.res_label(), 0, 5);
  bool first = true;
  for (QRadioButton* rb : run.res_buttons()) {
    add_padded(res_row, rb, first ? 0 : 5, 0);
    first = false;
  }
}
