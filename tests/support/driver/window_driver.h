#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sensors/zamrel_sensor.h"
#include "views/zamrel_mode.h"

using SensorPtr = std::shared_ptr<ZamrelSensor>;

class QAbstractButton;
class QCheckBox;
class QCustomPlot;
class QFrame;
class QGroupBox;
class QLabel;
class QMainWindow;
class QPushButton;
class QRadioButton;
class QTextEdit;
class SerialBackend;
class ScriptedDialogs;
class ZamrelApp;
class ZamrelSampleTable;
class ZamrelTableModel;
class ZamrelViewControl;

// The widgets of the main window, under the names the window gives them.
// Filled anew on each call, so that a test holds no stale pointer across a
// rebuild of the window's parts.
struct ZamrelWindowWidgets {
  QPushButton* scan_btn = nullptr;
  QPushButton* start_btn = nullptr;
  QLabel* status_text_label = nullptr;
  QLabel* status_label = nullptr;
  QLabel* mode_label = nullptr;
  QRadioButton* monitor_rb = nullptr;
  QRadioButton* button_rb = nullptr;
  QFrame* button_mode_frame = nullptr;
  QCheckBox* swap_axes_cb = nullptr;
  QPushButton* linear_fit_btn = nullptr;
  QPushButton* export_btn = nullptr;
  QPushButton* save_graph_btn = nullptr;
  QPushButton* settings_btn = nullptr;
  QGroupBox* live_frame = nullptr;
  QLabel* voltage_label = nullptr;
  QLabel* voltage_value_label = nullptr;
  QLabel* voltage_unit_label = nullptr;
  QLabel* current_label = nullptr;
  QLabel* current_value_label = nullptr;
  QLabel* current_unit_label = nullptr;
  QLabel* res_label = nullptr;
  std::vector<QRadioButton*> res_buttons;  // Fast, Balanced, Best, Extreme
  QGroupBox* graph_frame = nullptr;
  QGroupBox* table_frame = nullptr;
  ZamrelSampleTable* data_table = nullptr;
  ZamrelTableModel* table_model = nullptr;
  QGroupBox* log_frame = nullptr;
  QTextEdit* log_text = nullptr;
  QCustomPlot* canvas = nullptr;
};

// Drives the main window as a person at the bench would, and plays the
// sensor link's side of it: presses the buttons, reads the labels, the log
// and the state a test checks, and registers sensors with their histories.
// Window tests reach the window only through a driver, so that the window's
// inside can be rearranged without touching them: what a test needs of a
// part of the window lives in a ZamrelDriverPart of that part.
class ZamrelWindowDriver {
 public:
  // A window on the given ports (none: an empty bench), its dialogs
  // answered by the script, shown.
  explicit ZamrelWindowDriver(std::vector<std::string> ports = {});
  // A window on a backend of the test's own.
  explicit ZamrelWindowDriver(std::shared_ptr<SerialBackend> backend);
  // The window a program's own start built, driven but not owned; its
  // dialogs become the script's when `dialogs` is given, else stay its own.
  explicit ZamrelWindowDriver(ZamrelApp& running, std::shared_ptr<ScriptedDialogs> dialogs = nullptr);
  ~ZamrelWindowDriver();  // waits for the link's threads
  ZamrelWindowDriver(const ZamrelWindowDriver&) = delete;
  ZamrelWindowDriver& operator=(const ZamrelWindowDriver&) = delete;

  QMainWindow* window() const { return window_; }
  // The script that answers the dialogs; a program's own window driven
  // without one has none.
  ScriptedDialogs& dialogs() const { return *dialogs_; }
  ZamrelWindowWidgets widgets() const;

  // Runs the event loop until `done` holds or the time-out passes.
  static bool wait_until(const std::function<bool()>& done, int timeout_ms);
  static void run_events_for(int ms);

  // Run control, as the buttons do it.
  // Presses Scan and waits until the scan has finished; false on time-out.
  [[nodiscard]] bool scan_and_wait(int timeout_ms = 15000);
  void press_start_stop();
  bool is_running() const;
  ZamrelMode mode() const;
  // Puts the window in `mode` as the views and the export read it, without
  // the radio buttons' rebuild of the graph.
  void pretend_mode(ZamrelMode mode);
  // Makes presses and readings count as during a run, without starting the
  // boards: for tests that feed the registry by hand.
  void pretend_running(bool running);
  // The run reset that Start begins with: the histories, the points, the
  // table and every mark on the graph go.
  void clear_points();

  // The log panel's lines, with those that wait for the end of the turn.
  QStringList log_lines() const;
  // The same lines without their "[HH:MM:SS] " stamps.
  QStringList messages() const;

  // The link's side: what the data thread and the scan tell the window.
  // Hands `fn` to the window's thread, as the link does from any thread.
  void link_post(std::function<void()> fn);
  void link_log(const std::string& message);
  void link_connection_status(bool connected, int voltage_count, int current_count);
  void link_sensor_dropdowns();
  // A reading of the board `uuid` (none: of the first board with a sensor of
  // the type, or of no board), with the number the link stores for it in
  // that sensor's unit.
  void link_live_value(const std::string& sensor_type, double value, const std::string& uuid = {});
  // A press of the first board's button (in UUID order), or of the board `uuid`'s.
  void link_button_press();
  void link_button_press(const std::string& uuid);
  void link_scan_enabled(bool enabled);
  void link_port_lost(const std::string& port_name, const std::string& uuid);

  // The registry filled by hand, as a scan and the data thread would: a
  // sensor of `type` ("Voltage" or "Current") of the board `uuid` appears
  // under the link's lock, with its board's unit when given.
  SensorPtr add_sensor(const std::string& type, const std::string& units = {}, const std::string& uuid = "B7E2");
  // The sensors the link knows, in the order it found them.
  std::vector<SensorPtr> sensors() const;
  // The threads the link has running for the scan and the data.
  int link_threads() const;
  // Whether the link's lock is free at this moment: taken if it is, and
  // let go at once.
  bool link_lock_free() const;
  // The registry emptied, as a scan that finds no board leaves it.
  void drop_sensors();
  // A copy of the sensor's samples taken under the link's lock.
  DataHistory history(const SensorPtr& sensor) const;
  // The unit the sensor's board reports in, as the link keeps it.
  std::optional<std::string> units(const SensorPtr& sensor) const;
  // Copies of two sensors' samples taken under one hold of the lock: the
  // same instant of both.
  std::pair<DataHistory, DataHistory> histories(const SensorPtr& first, const SensorPtr& second) const;
  // Replaces the history: sample k at `times[k]`, or at 0.1 k s without times.
  void set_history(const SensorPtr& sensor, const std::vector<double>& values, std::vector<double> times = {});
  // Appends one sample, as the data thread does.
  void add_sample(const SensorPtr& sensor, double t, double value);
  // The sensor leaves the registry, as a scan that no longer finds it leaves it.
  void remove_sensor(const SensorPtr& sensor);
  // The run's start on the link's clock, as Start sets it: the times of the
  // captured points count from it.
  void set_run_start(double monotonic_s);
  // The sensors the views read: the first Voltage and the first Current
  // sensor the link knows, or null.
  SensorPtr voltage_sensor() const;
  SensorPtr current_sensor() const;

 private:
  friend class ZamrelDriverPart;
  void make(std::shared_ptr<SerialBackend> backend);

  // Null when the window is the program's own.
  std::unique_ptr<QMainWindow> owned_window_;
  std::unique_ptr<ZamrelApp> owned_app_;
  QMainWindow* window_ = nullptr;
  ZamrelApp* app_ = nullptr;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

// What a test needs of one part of the window (the table, the V/I view, the
// point inspection, ...), in the words of that part. A part reads the window
// through app(); when the window's inside moves, the parts change, not the tests.
class ZamrelDriverPart {
 public:
  explicit ZamrelDriverPart(ZamrelWindowDriver& driver) : driver_(driver) {}

 protected:
  ZamrelApp& app() const { return *driver_.app_; }
  // The window's views: the mode, the graph, the table and what they show.
  ZamrelViewControl& views() const;
  ZamrelWindowDriver& driver() const { return driver_; }

 private:
  ZamrelWindowDriver& driver_;
};
