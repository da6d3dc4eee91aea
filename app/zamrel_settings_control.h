#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/zamrel_dialogs.h"

class QMainWindow;
class QObject;
class QPushButton;
class ZamrelBoardLook;
class ZamrelLivePanel;
class ZamrelSerialManager;
class ZamrelSettingsDialog;

// The toolbar's Settings button and the dialog it opens: the language of the
// next start, and for each board present its units, sent to it on Close,
// and its name, kept in the settings file. Its Check for Updates button runs
// `check_for_updates`, the manual check.
class ZamrelSettingsControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // `dialogs` are the window's own; the units are those the live panel
  // shows, which the boards' answers set too; the names are those of
  // `look`, which the dialog changes. The button's presses are handled
  // while `receiver` lives.
  ZamrelSettingsControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                        ZamrelSerialManager& serial_manager, ZamrelLivePanel& live_panel, ZamrelBoardLook& look,
                        std::function<void()> check_for_updates);
  ZamrelSettingsControl(const ZamrelSettingsControl&) = delete;
  ZamrelSettingsControl& operator=(const ZamrelSettingsControl&) = delete;

  // The toolbar places it; the window owns it once placed.
  QPushButton* settings_btn() const { return settings_btn_; }
  // The dialog while it is open, else null.
  ZamrelSettingsDialog* settings_dialog() const;

  void show_settings();
  void apply_and_close();
  // Sends the board `uuid` the unit commands of the units that differ from
  // those its live row shows; false, with the failure logged, when one
  // could not be sent.
  bool _apply_sensor_units(const std::string& uuid, const std::string& volt_unit, const std::string& curr_unit);
  // Called once Close has given boards new names, after the live panel took them.
  void on_names_changed(std::function<void()> fn) { names_changed_ = std::move(fn); }

 private:
  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  ZamrelSerialManager& serial_manager_;
  ZamrelLivePanel& live_panel_;
  ZamrelBoardLook& look_;
  std::function<void()> check_for_updates_;
  std::function<void()> names_changed_;

  QPushButton* settings_btn_ = nullptr;
  QPointer<ZamrelSettingsDialog> settings_dialog_;
};
