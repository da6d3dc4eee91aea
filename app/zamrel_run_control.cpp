#include <qcustomplot.h>

#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>

#include "app/zamrel_app.h"
#include "sensors/zamrel_resolution_presets.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "texts/zamrel_texts.h"
#include "table/zamrel_table_model.h"

void ZamrelApp::toggle_start_stop() {
  if (_toggling) return;
  _toggling = true;
  start_btn->setEnabled(false);
  try {
    if (!is_running) {
      if (!serial_manager->has_sensors()) {
        dialogs->show_warning(master, get_qtext("no_sensors_title"), get_qtext("no_sensors_warning"));
      } else {
        clear_points();
        is_running = true;
        start_btn->setText(get_qtext("stop"));
        set_button_style(start_btn, "danger");
        for (QRadioButton* rb : res_buttons) rb->setEnabled(false);
        serial_manager->start_data_collection();
        run_recorder->begin();
        log(get_text("data_started"));
      }
    } else {
      is_running = false;
      start_btn->setText(get_qtext("start"));
      set_button_style(start_btn, "success");
      for (QRadioButton* rb : res_buttons) rb->setEnabled(true);
      serial_manager->stop_data_collection();
      run_recorder->end();
      // The histories are final once the boards have STOP: one more pass
      // shows the last samples, which the periodic refresh no longer takes.
      if (mode == ZamrelMode::monitor) _refresh_monitor();
      log(get_text("data_stopped"));
    }
  } catch (...) {
    // A failed step skips the rest of its branch; the guard and the button
    // are restored below whatever state was reached.
  }
  _toggling = false;
  start_btn->setEnabled(true);
}

void ZamrelApp::clear_points() {
  vi_view.reset();
  _clear_point_selection();
  stretch_view.clear();
  set_button_style(linear_fit_btn, "warning-outline");
  table_model->clear();
  serial_manager->clear_histories();
  monitor_view.reset();
  _init_plot();
  log(get_text("points_cleared"));
  if (auto note = run_recorder->cleared_note()) log(*note);
}

void ZamrelApp::set_resolution(const QString& mode_name) {
  const std::string name = mode_name.toStdString();
  const ZamrelResolutionPreset* preset = find_resolution_preset(name);
  serial_manager->broadcast(std::string(preset ? preset->command : "RES:FAST!"));
  log(resolution_set_line(name));
}
