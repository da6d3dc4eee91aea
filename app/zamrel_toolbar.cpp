#include "app/zamrel_toolbar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>

#include "app/zamrel_app.h"
#include "app/zamrel_export_control.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_settings_control.h"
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

  app->mode_label = new QLabel(get_qtext("mode"));
  add_padded(toolbar, app->mode_label, 0, 5);
  app->monitor_rb = new QRadioButton(get_qtext("monitor"));
  app->button_rb = new QRadioButton(get_qtext("button"));
  auto* mode_group = new QButtonGroup(app->master);
  mode_group->addButton(app->monitor_rb);
  mode_group->addButton(app->button_rb);
  app->monitor_rb->setChecked(app->mode == ZamrelMode::monitor);
  app->button_rb->setChecked(app->mode == ZamrelMode::button);
  // Like a bound radio button, a click runs the handler even on the chosen one.
  QObject::connect(app->monitor_rb, &QRadioButton::clicked, app->receiver.get(), [app] {
    app->mode = ZamrelMode::monitor;
    app->on_mode_change();
  });
  QObject::connect(app->button_rb, &QRadioButton::clicked, app->receiver.get(), [app] {
    app->mode = ZamrelMode::button;
    app->on_mode_change();
  });
  add_padded(toolbar, app->monitor_rb, 0, 0);
  add_padded(toolbar, app->button_rb, 10, 0);

  // Its 10 px on the left live inside the frame, so that hiding it leaves
  // the separator right after the Button radio button.
  app->button_mode_frame = new QFrame;
  auto* group = new QHBoxLayout(app->button_mode_frame);
  group->setContentsMargins(10, 0, 0, 0);
  group->setSpacing(0);
  app->swap_axes_cb = new QCheckBox(get_qtext("swap_axes"));
  app->swap_axes_cb->setChecked(app->vi_view.swap_axes());
  QObject::connect(app->swap_axes_cb, &QCheckBox::toggled, app->receiver.get(), [app](bool on) {
    app->vi_view.set_swap_axes(on);
    app->_on_swap_axes_change();
  });
  add_padded(group, app->swap_axes_cb, 0, 5);
  app->linear_fit_btn = new QPushButton(get_qtext("linear_fit"));
  set_button_style(app->linear_fit_btn, "warning-outline");
  QObject::connect(app->linear_fit_btn, &QPushButton::clicked, app->receiver.get(), [app] { app->_toggle_linear_fit(); });
  add_padded(group, app->linear_fit_btn, 5, 0);
  toolbar->addWidget(app->button_mode_frame);
  app->button_mode_frame->hide();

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
