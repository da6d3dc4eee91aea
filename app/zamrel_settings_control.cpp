#include "app/zamrel_settings_control.h"

#include <QMainWindow>
#include <QPushButton>

#include "app/zamrel_live_panel.h"
#include "app/zamrel_settings_dialog.h"
#include "sensors/zamrel_serial_manager.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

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

ZamrelSettingsControl::ZamrelSettingsControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                             QObject* receiver, ZamrelSerialManager& serial_manager,
                                             ZamrelLivePanel& live_panel, std::function<void()> check_for_updates)
    : master_(master),
      dialogs_(std::move(dialogs)),
      log_(std::move(log)),
      serial_manager_(serial_manager),
      live_panel_(live_panel),
      check_for_updates_(std::move(check_for_updates)) {
  settings_btn_ = new QPushButton(get_qtext("settings"));
  set_button_style(settings_btn_, "secondary-outline");
  QObject::connect(settings_btn_, &QPushButton::clicked, receiver, [this] { show_settings(); });
}

ZamrelSettingsDialog* ZamrelSettingsControl::settings_dialog() const { return settings_dialog_.data(); }

void ZamrelSettingsControl::show_settings() {
  const SensorPtr voltage = serial_manager_.get_voltage_sensor();
  const SensorPtr current = serial_manager_.get_current_sensor();
  const QString voltage_unit =
      voltage ? live_panel_.voltage_unit_var(voltage->board_uuid()) : live_panel_.voltage_unit_var();
  const QString current_unit =
      current ? live_panel_.current_unit_var(current->board_uuid()) : live_panel_.current_unit_var();
  auto* dialog = new ZamrelSettingsDialog(master_, get_language(), voltage_unit, current_unit, voltage != nullptr,
                                          current != nullptr);
  QObject::connect(dialog->check_updates_btn, &QPushButton::clicked, dialog, [this] { check_for_updates_(); });
  QObject::connect(dialog->close_btn, &QPushButton::clicked, dialog, [this] { apply_and_close(); });
  settings_dialog_ = dialog;
  dialog->show();
  center_on_screen(dialog);
}

void ZamrelSettingsControl::apply_and_close() {
  ZamrelSettingsDialog* dialog = settings_dialog_.data();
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
    dialogs_->show_warning(master_, get_qtext("settings_title"),
                           QString::fromStdString(format_text(get_text("settings_not_saved"), error)));
    return;
  }
  const RestartNotice notice = restart_notice(language);
  dialogs_->show_info(master_, QString::fromUtf8(notice.title), QString::fromUtf8(notice.message));
}

void ZamrelSettingsControl::_apply_sensor_units(const std::string& volt_unit, const std::string& curr_unit) {
  SensorPtr voltage = serial_manager_.get_voltage_sensor();
  SensorPtr current = serial_manager_.get_current_sensor();
  // Labels and log come after each command, outside the mutex.
  try {
    if (voltage && QString::fromStdString(volt_unit) != live_panel_.voltage_unit_var(voltage->board_uuid())) {
      serial_manager_.send_unit_command(voltage, volt_unit == "V" ? "UNIT:V!" : "UNIT:MV!", volt_unit);
      live_panel_.show_voltage_unit(voltage->board_uuid(), QString::fromStdString(volt_unit));
      log_("Voltage unit set to " + volt_unit);
    }
    if (current && QString::fromStdString(curr_unit) != live_panel_.current_unit_var(current->board_uuid())) {
      serial_manager_.send_unit_command(current, curr_unit == "mA" ? "UNIT:MA!" : "UNIT:A!", curr_unit);
      live_panel_.show_current_unit(current->board_uuid(), QString::fromStdString(curr_unit));
      log_("Current unit set to " + curr_unit);
    }
  } catch (const std::exception& e) {
    log_(std::string("[ERROR] Failed to apply sensor units: ") + e.what());
  }
}
