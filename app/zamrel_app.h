#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "app/zamrel_dialogs.h"
#include "app/zamrel_dialogs_switch.h"
#include "app/zamrel_log_panel.h"
#include "app/zamrel_post_waits.h"
#include "recorder/zamrel_run_recorder.h"
#include "sensors/zamrel_app_interface.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "texts/zamrel_board_look.h"

class QHBoxLayout;
class QMainWindow;
class ZamrelExportControl;
class ZamrelCompareControl;
class ZamrelConditionsControl;
class ZamrelLivePanel;
class ZamrelOpenRunControl;
class ZamrelMarkControl;
class ZamrelRunControl;
class ZamrelSettingsControl;
class ZamrelStepControl;
class ZamrelUpdateControl;
class ZamrelViewControl;

// The one application object: builds the main window from its controls,
// shows what the sensor link finds and measures, and runs the measurement.
// Lives on the UI thread; other threads reach it only through post().
class ZamrelApp : public ZamrelAppInterface {
 public:
  // `backend` replaces the serial ports (nullptr: the system's), `dialogs`
  // the on-screen dialogs (nullptr: Qt's).
  explicit ZamrelApp(QMainWindow* master, std::shared_ptr<SerialBackend> backend = nullptr,
                     std::shared_ptr<ZamrelDialogs> dialogs = nullptr);
  ~ZamrelApp() override;
  ZamrelApp(const ZamrelApp&) = delete;
  ZamrelApp& operator=(const ZamrelApp&) = delete;

  // ZamrelAppInterface
  void post(std::function<void()> fn) override;
  void log(const std::string& message) override;
  void update_connection_status(bool connected, int voltage_count, int current_count) override;
  void update_sensor_dropdowns() override;
  void update_live_value(const std::string& uuid, ZamrelSensorKind sensor_type, double reading,
                         double stored) override;
  void update_live_unit_unknown(const std::string& uuid, ZamrelSensorKind sensor_type) override;
  void on_button_press(const std::string& uuid) override;
  void set_scan_enabled(bool enabled) override;
  void on_port_lost(const std::string& port_name, const std::string& uuid) override;
  void on_board_found(const std::string& port_name, const std::string& uuid) override;

  // The window's controls, each with its own widgets and state.
  ZamrelRunControl& run_control() const { return *run_control_; }
  ZamrelViewControl& view_control() const { return *view_control_; }
  ZamrelLivePanel& live_panel() const { return *live_panel_; }
  ZamrelExportControl& export_control() const { return *export_control_; }
  ZamrelSettingsControl& settings_control() const { return *settings_control_; }
  ZamrelUpdateControl& update_control() const { return *update_control_; }
  ZamrelOpenRunControl& open_run_control() const { return *open_run_control_; }
  ZamrelCompareControl& compare_control() const { return *compare_control_; }
  ZamrelMarkControl& mark_control() const { return *mark_control_; }
  ZamrelConditionsControl& conditions_control() const { return *conditions_control_; }
  // The boards' colours and names, for every part that shows boards.
  ZamrelBoardLook& board_look() { return board_look_; }

  QMainWindow* master;
  // The context of every connection, timer and posted call that reaches this
  // object: it goes first when this object goes, and they go with it.
  std::unique_ptr<QObject> receiver;
  // How long the calls given to post() waited for the UI thread.
  ZamrelPostWaits post_waits;
  std::unique_ptr<ZamrelSerialManager> serial_manager;
  // What the views and the export read of the link, or of a run read back
  // from its file in its place.
  std::unique_ptr<ZamrelLinkReader> link_reader;
  // What the live values read: the registry's boards, whatever run is shown.
  std::unique_ptr<ZamrelLinkReader> live_reader;
  // The run's journal; it reads the histories through serial_manager.
  std::unique_ptr<ZamrelRunRecorder> run_recorder;
  // The start-up look at the journals of earlier runs, off the UI thread.
  std::future<void> journal_check;
  // The dialogs every control opens; others may be installed in it.
  std::shared_ptr<ZamrelDialogsSwitch> dialogs;
  // The log panel, at the foot of the window.
  std::unique_ptr<ZamrelLogPanel> log_panel;

 private:
  // Set when the window goes: the look ends at its next read of a journal.
  std::atomic<bool> journal_check_stop{false};

  ZamrelBoardLook board_look_;
  std::unique_ptr<ZamrelLivePanel> live_panel_;
  std::unique_ptr<ZamrelRunControl> run_control_;
  std::unique_ptr<ZamrelViewControl> view_control_;
  std::unique_ptr<ZamrelUpdateControl> update_control_;
  std::unique_ptr<ZamrelSettingsControl> settings_control_;
  std::unique_ptr<ZamrelExportControl> export_control_;
  std::unique_ptr<ZamrelOpenRunControl> open_run_control_;
  std::unique_ptr<ZamrelCompareControl> compare_control_;
  std::unique_ptr<ZamrelStepControl> step_control_;
  std::unique_ptr<ZamrelMarkControl> mark_control_;
  std::unique_ptr<ZamrelConditionsControl> conditions_control_;

  // The toolbar's row, for the window's minimum size.
  QHBoxLayout* toolbar_ = nullptr;
  void _build_ui();
  // No text is cut at the window's smallest size.
  void _fit_minimum_size();
  void _load_icon();
};
