/*
 * Runs the settings window from its button to the saved file. show_settings copies the state of
 * the boards into a dialog, and the dialog's close button leads to apply_and_close. That sends
 * changed units to the boards, gives changed names to the shared board look, and writes the
 * settings file when a name or the language changed. Units are compared with what the live panel
 * shows, so the panel is both the source of the dialog's values and the record of what was
 * applied.
 */
#include "app/zamrel_settings_control.h"

#include <QMainWindow>
#include <QPushButton>

#include "app/zamrel_live_panel.h"
#include "app/zamrel_settings_dialog.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_board_look.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"

namespace {

// Both pointers refer to string literals, so a notice can be returned by value and kept without
// owning its text.
struct RestartNotice {
  const char* title;
  const char* message;
};

// Takes the language just chosen, not the one the program is running in, so the user reads the
// notice in the new language.
RestartNotice restart_notice(const std::string& language) {
  if (language == "he") return {"נדרשת הפעלה מחדש", "אנא הפעל מחדש את האפליקציה כדי להחיל את שינוי השפה."};
  return {"Restart Required", "Please restart the application to apply the language change."};
}

}  // namespace

ZamrelSettingsControl::ZamrelSettingsControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                             QObject* receiver, ZamrelSerialManager& serial_manager,
                                             ZamrelLivePanel& live_panel, ZamrelBoardLook& look,
                                             std::function<void()> check_for_updates)
    : master_(master),
      dialogs_(std::move(dialogs)),
      log_(std::move(log)),
      serial_manager_(serial_manager),
      live_panel_(live_panel),
      look_(look),
      check_for_updates_(std::move(check_for_updates)) {
  settings_btn_ = new QPushButton(get_qtext("settings"));
  set_button_style(settings_btn_, "secondary-outline");
  // The handler captures this object and stays connected while the receiver lives, so the control
  // must still exist whenever the button can be clicked.
  QObject::connect(settings_btn_, &QPushButton::clicked, receiver, [this] { show_settings(); });
}

ZamrelSettingsDialog* ZamrelSettingsControl::settings_dialog() const { return settings_dialog_.data(); }

// The dialog gets copies, so edits in it reach neither the boards nor the look until
// apply_and_close runs.
void ZamrelSettingsControl::show_settings() {
  std::vector<ZamrelSettingsBoard> boards;
  for (const ZamrelBoard& board : ZamrelLinkReader(serial_manager_).boards()) {
    ZamrelSettingsBoard offered;
    offered.uuid = board.uuid;
    offered.has_voltage = board.voltage_sensor() != nullptr;
    offered.has_current = board.current_sensor() != nullptr;
    offered.voltage_unit = live_panel_.voltage_unit_var(board.uuid);
    offered.current_unit = live_panel_.current_unit_var(board.uuid);
    offered.name = QString::fromStdString(look_.name(board.uuid));
    boards.push_back(std::move(offered));
  }
  auto* dialog = new ZamrelSettingsDialog(master_, get_language(), std::move(boards));
  // With the dialog as context, both connections end when it is destroyed.
  QObject::connect(dialog->check_updates_btn, &QPushButton::clicked, dialog, [this] { check_for_updates_(); });
  QObject::connect(dialog->close_btn, &QPushButton::clicked, dialog, [this] { apply_and_close(); });
  settings_dialog_ = dialog;
  dialog->show();
  center_on_screen(dialog);
}

void ZamrelSettingsControl::apply_and_close() {
  ZamrelSettingsDialog* dialog = settings_dialog_.data();
  if (!dialog) return;
  // The units go to the boards first, then the settings file is written.
  if (dialog->had_voltage || dialog->had_current) {
    for (const ZamrelSettingsBoard& board : dialog->boards()) {
      // A failed command ends the round for the remaining boards, but the names and the language
      // below are still handled. A board that has gone returns true and does not stop the others.
      if (!_apply_sensor_units(board.uuid, board.voltage_unit.toStdString(), board.current_unit.toStdString())) break;
    }
  }
  bool names_changed = false;
  for (const ZamrelSettingsBoard& board : dialog->boards()) {
    // Cleaned before the comparison, so an edit that cleaning takes away again does not count as a
    // change and causes no write.
    const std::string name = ZamrelBoardLook::clean_name(board.name.toStdString());
    if (name == look_.name(board.uuid)) continue;
    look_.set_name(board.uuid, name);
    names_changed = true;
  }
  if (names_changed) {
    live_panel_.show_names();
    if (names_changed_) names_changed_();
  }
  const std::string language = dialog->language_choice();
  const bool language_changed = language != get_language();
  if (!language_changed && !names_changed) {
    dialog->close();
    return;
  }
  // Loaded anew and changed only where needed, so the other entries in the file are written back
  // as they were.
  Settings settings = load_settings();
  if (language_changed) settings["language"] = language;
  if (names_changed) look_.store(settings);
  std::string error;
  const bool saved = save_settings(settings, &error);
  // Closes whether or not the save worked; the messages that follow therefore have the main window
  // as parent. The language and names were read from the dialog before this point.
  dialog->close();
  if (!saved) {
    // The next start would not have the new language nor the names: no
    // restart is asked for.
    dialogs_->show_warning(master_, get_qtext("settings_title"),
                           QString::fromStdString(format_text(get_text("settings_not_saved"), error)));
    return;
  }
  // New names were already shown above, so a restart is asked for only when the language changed.
  if (!language_changed) return;
  const RestartNotice notice = restart_notice(language);
  dialogs_->show_info(master_, QString::fromUtf8(notice.title), QString::fromUtf8(notice.message));
}

// Returns false only when a step threw. A missing board or sensor, or a unit that is already
// shown, is skipped and counts as success.
bool ZamrelSettingsControl::_apply_sensor_units(const std::string& uuid, const std::string& volt_unit,
                                                const std::string& curr_unit) {
  // The board as it is now: it may have gone, or lost a sensor, since the
  // dialog opened.
  ZamrelLinkReader link(serial_manager_);
  const std::optional<ZamrelBoard> board = link.board(uuid);
  if (!board) return true;
  const SensorPtr voltage = board->voltage_sensor();
  const SensorPtr current = board->current_sensor();
  // With one board the lines read as they always did; with more, each names its board.
  const std::string of_board = link.boards().size() > 1 ? " of " + visible_text(uuid) : std::string();
  // Labels and log come after each command, outside the mutex.
  try {
    // Nothing is sent for an unchanged unit: if the panel shows "V" and the choice is "mV",
    // UNIT:MV! goes out, while choosing "V" again sends nothing.
    if (voltage && QString::fromStdString(volt_unit) != live_panel_.voltage_unit_var(uuid)) {
      serial_manager_.send_unit_command(voltage, volt_unit == "V" ? "UNIT:V!" : "UNIT:MV!", volt_unit);
      // Reached only if the command did not throw, so after a failure the panel keeps the old unit
      // and the next attempt still sees a difference.
      live_panel_.show_voltage_unit(uuid, QString::fromStdString(volt_unit));
      log_("Voltage unit" + of_board + " set to " + volt_unit);
    }
    if (current && QString::fromStdString(curr_unit) != live_panel_.current_unit_var(uuid)) {
      // Here the fallback is the larger unit: any text but "mA" sends UNIT:A!, whereas for voltage
      // any text but "V" sends UNIT:MV!.
      serial_manager_.send_unit_command(current, curr_unit == "mA" ? "UNIT:MA!" : "UNIT:A!", curr_unit);
      live_panel_.show_current_unit(uuid, QString::fromStdString(curr_unit));
      log_("Current unit" + of_board + " set to " + curr_unit);
    }
  } catch (const std::exception& e) {
    // A voltage unit applied before the current command failed stays applied; nothing is rolled
    // back.
    log_(std::string("[ERROR] Failed to apply sensor units: ") + e.what());
    return false;
  }
  return true;
}
