#include <QMainWindow>
#include <QPushButton>

#include "app/zamrel_app.h"
#include "widgets/zamrel_qtext.h"
#include "app/zamrel_settings_dialog.h"
#include "app/zamrel_update_control.h"
#include "widgets/zamrel_theme.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"

namespace {

struct RestartNotice {
  const char* title;
  const char* message;
};

RestartNotice restart_notice(const std::string& language) {
  if (language == "he") return {"נדרשת הפעלה מחדש", "אנא הפעל מחדש את האפליקציה כדי להחיל את שינוי השפה."};
  return {"Restart Required", "Please restart the application to apply the language change."};
}

}  // namespace

void ZamrelApp::show_settings() {
  const bool has_voltage = serial_manager->get_voltage_sensor() != nullptr;
  const bool has_current = serial_manager->get_current_sensor() != nullptr;
  auto* dialog = new ZamrelSettingsDialog(master, get_language(), voltage_unit_var.get(), current_unit_var.get(),
                                          has_voltage, has_current);
  QObject::connect(dialog->check_updates_btn, &QPushButton::clicked, dialog, [this] { update_control_->_check_for_updates(false); });
  QObject::connect(dialog->close_btn, &QPushButton::clicked, dialog, [this] { apply_and_close(); });
  settings_dialog = dialog;
  dialog->show();
  center_on_screen(dialog);
}

void ZamrelApp::apply_and_close() {
  ZamrelSettingsDialog* dialog = settings_dialog.data();
  if (!dialog) return;
  if (dialog->had_voltage || dialog->had_current) {
    _apply_sensor_units(dialog->voltage_choice().toStdString(), dialog->current_choice().toStdString());
  }
  const std::string language = dialog->language_choice();
  if (language == get_language()) {
    dialog->close();
    return;
  }
  Settings settings = load_settings();
  settings["language"] = language;
  std::string error;
  const bool saved = save_settings(settings, &error);
  dialog->close();
  if (!saved) {
    // The next start would not have the new language: no restart is asked for.
    dialogs->show_warning(master, get_qtext("settings_title"),
                          QString::fromStdString(format_text(get_text("settings_not_saved"), error)));
    return;
  }
  const RestartNotice notice = restart_notice(language);
  dialogs->show_info(master, QString::fromUtf8(notice.title), QString::fromUtf8(notice.message));
}

void ZamrelApp::_apply_sensor_units(const std::string& volt_unit, const std::string& curr_unit) {
  SensorPtr voltage = serial_manager->get_voltage_sensor();
  SensorPtr current = serial_manager->get_current_sensor();
  // Labels and log come after each command, outside the mutex.
  try {
    if (voltage && QString::fromStdString(volt_unit) != voltage_unit_var.get()) {
      serial_manager->send_unit_command(voltage, volt_unit == "V" ? "UNIT:V!" : "UNIT:MV!", volt_unit);
      voltage_unit_var.set(QString::fromStdString(volt_unit));
      log("Voltage unit set to " + volt_unit);
    }
    if (current && QString::fromStdString(curr_unit) != current_unit_var.get()) {
      serial_manager->send_unit_command(current, curr_unit == "mA" ? "UNIT:MA!" : "UNIT:A!", curr_unit);
      current_unit_var.set(QString::fromStdString(curr_unit));
      log("Current unit set to " + curr_unit);
    }
  } catch (const std::exception& e) {
    log(std::string("[ERROR] Failed to apply sensor units: ") + e.what());
  }
}
