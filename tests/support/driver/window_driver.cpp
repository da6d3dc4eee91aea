/*
 * Builds a main window or borrows a running one, then acts on it from two sides: it clicks the
 * widgets as a user does and calls the application as the sensor link does. A window made here is
 * owned together with its application; a borrowed one must outlive the driver. Samples and units
 * are read through a ZamrelLinkReader, and the registry and the histories are changed while a
 * ZamrelLinkSeam is held. Waiting runs the Qt event loop, so that work posted to the window's
 * thread gets done meanwhile.
 */
#include "support/driver/window_driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>

#include "app/zamrel_app.h"
#include "app/zamrel_export_control.h"
#include "app/zamrel_live_panel.h"
#include "sensors/zamrel_stored_units.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_settings_control.h"
#include "app/zamrel_view_control.h"
#include "support/link_seam.h"
#include "support/scripted_dialogs.h"
#include "support/sim_ports.h"

ZamrelWindowDriver::ZamrelWindowDriver(std::vector<std::string> ports) {
  make(std::make_shared<FixedPortsBackend>(std::move(ports)));
}

ZamrelWindowDriver::ZamrelWindowDriver(std::shared_ptr<SerialBackend> backend) { make(std::move(backend)); }

// Both owning pointers stay null here, so the destructor leaves the running window and application
// alone. Without `dialogs`, dialogs() must not be called, as it dereferences a null pointer.
ZamrelWindowDriver::ZamrelWindowDriver(ZamrelApp& running, std::shared_ptr<ScriptedDialogs> dialogs)
    : window_(running.master), app_(&running), dialogs_(std::move(dialogs)) {
  // The member is tested and not the parameter, which the initializer has moved from and left
  // null.
  if (dialogs_) running.dialogs->install(dialogs_);
}

void ZamrelWindowDriver::make(std::shared_ptr<SerialBackend> backend) {
  owned_window_ = std::make_unique<QMainWindow>();
  dialogs_ = std::make_shared<ScriptedDialogs>();
  // The application gets a plain pointer to the window, so the window is made first. The script is
  // passed in here and is thus in place from the start.
  owned_app_ = std::make_unique<ZamrelApp>(owned_window_.get(), std::move(backend), dialogs_);
  window_ = owned_window_.get();
  app_ = owned_app_.get();
  window_->show();
}

ZamrelWindowDriver::~ZamrelWindowDriver() {
  // The application goes before the window, because its pointer to the window must stay good while
  // it shuts down. For a borrowed window both resets do nothing.
  owned_app_.reset();  // waits for the manager's threads
  owned_window_.reset();
}

// Defined here because the header only declares ZamrelApp, and calling view_control() needs the
// whole type.
ZamrelViewControl& ZamrelDriverPart::views() const { return driver_.app_->view_control(); }

ZamrelWindowWidgets ZamrelWindowDriver::widgets() const {
  const ZamrelApp& a = *app_;
  const ZamrelViewControl& views = a.view_control();
  ZamrelWindowWidgets w;
  const ZamrelRunControl& run = a.run_control();
  w.scan_btn = run.scan_btn();
  w.start_btn = run.start_btn();
  w.status_text_label = run.status_text_label();
  w.status_label = run.status_label();
  w.mode_label = views.mode_label();
  w.monitor_rb = views.monitor_rb();
  w.button_rb = views.button_rb();
  w.button_mode_frame = views.button_mode_frame();
  w.swap_axes_cb = views.swap_axes_cb();
  w.linear_fit_btn = views.linear_fit_btn();
  w.export_btn = a.export_control().export_btn();
  w.save_graph_btn = a.export_control().save_graph_btn();
  w.settings_btn = a.settings_control().settings_btn();
  const ZamrelLivePanel& live = a.live_panel();
  w.live_frame = live.live_frame();
  w.voltage_label = live.voltage_label();
  w.voltage_value_label = live.voltage_value_label();
  w.voltage_unit_label = live.voltage_unit_label();
  w.current_label = live.current_label();
  w.current_value_label = live.current_value_label();
  w.current_unit_label = live.current_unit_label();
  w.res_label = run.res_label();
  w.res_buttons = run.res_buttons();
  w.graph_frame = views.graph_frame();
  w.table_frame = views.table_frame();
  w.data_table = views.data_table();
  w.table_model = views.table_model();
  w.log_frame = a.log_panel->log_frame();
  w.log_text = a.log_panel->log_text();
  w.canvas = views.canvas();
  return w;
}

bool ZamrelWindowDriver::wait_until(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  // The condition is asked before the clock: one that already holds gives true even with a
  // time-out of 0, and without any event being run. One that comes true during the last round
  // still counts.
  while (!done()) {
    if (timer.elapsed() > timeout_ms) return false;
    // Handles the pending events for up to 10 ms and returns early when there are none, so the
    // loop polls. The clock is read only between rounds, so a slow event handler can carry the
    // wait past the time-out.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void ZamrelWindowDriver::run_events_for(int ms) {
  // The condition never holds, so the time-out is the regular end and the false it gives is
  // dropped.
  wait_until([] { return false; }, ms);
}

bool ZamrelWindowDriver::scan_and_wait(int timeout_ms) {
  QPushButton* scan = app_->run_control().scan_btn();
  scan->click();
  // The button being enabled again is the sign that the scan has ended. This relies on the click
  // having disabled it at once; were it still enabled here, the wait would end on its first check.
  return wait_until([&] { return scan->isEnabled(); }, timeout_ms);
}

void ZamrelWindowDriver::press_start_stop() { app_->run_control().start_btn()->click(); }
bool ZamrelWindowDriver::is_running() const { return app_->run_control().is_running(); }
ZamrelMode ZamrelWindowDriver::mode() const { return app_->view_control().mode(); }
void ZamrelWindowDriver::pretend_mode(ZamrelMode mode) { app_->view_control().set_mode(mode); }
void ZamrelWindowDriver::pretend_running(bool running) { app_->run_control().pretend_running(running); }
void ZamrelWindowDriver::clear_points() { app_->run_control().clear_points(); }

QStringList ZamrelWindowDriver::log_lines() const {
  app_->log_panel->flush();
  // SkipEmptyParts drops blank lines and the empty piece after a last newline, so an empty log
  // gives an empty list and not one empty line.
  return app_->log_panel->log_text()->toPlainText().split('\n', Qt::SkipEmptyParts);
}

QStringList ZamrelWindowDriver::messages() const {
  QStringList out;
  // The stamp is cut by its length, two brackets, eight characters of time and a space:
  // "[12:34:56] Ready" becomes "Ready". Each line must therefore bear a stamp.
  for (const QString& line : log_lines()) out << line.mid(11);  // after "[HH:MM:SS] "
  return out;
}

void ZamrelWindowDriver::link_post(std::function<void()> fn) { app_->post(std::move(fn)); }
void ZamrelWindowDriver::link_log(const std::string& message) { app_->log(message); }
void ZamrelWindowDriver::link_connection_status(bool connected, int voltage_count, int current_count) {
  app_->update_connection_status(connected, voltage_count, current_count);
}
void ZamrelWindowDriver::link_sensor_dropdowns() { app_->update_sensor_dropdowns(); }
void ZamrelWindowDriver::link_live_value(const std::string& sensor_type, double value, const std::string& uuid) {
  // The link posts live values only of the kinds it knows, under the
  // reading's board, with the number it stored.
  const auto kind = parse_sensor_kind(sensor_type);
  if (!kind) return;
  std::string board = uuid;
  std::optional<std::string> units;
  // The first sensor of the kind, on the named board if one is given, supplies both the board and
  // the unit. Without `uuid`, and with Voltage sensors on A1 and then B2, the reading goes to A1.
  // If none matches, the board stays as passed and the unit stays unset.
  for (const SensorPtr& sensor : sensors()) {
    if (sensor->sensor_type != *kind || (!board.empty() && sensor->board_uuid() != board)) continue;
    board = sensor->board_uuid();
    // The local `units` hides the method of the same name, hence `this->`.
    units = this->units(sensor);
    break;
  }
  const std::optional<double> stored = stored_value(*kind, units, value);
  // With a stored number the window gets it along with the value as read; without one it is told
  // only that the unit is unknown, and the value is not passed on.
  if (stored) {
    app_->update_live_value(board, *kind, value, *stored);
  } else {
    app_->update_live_unit_unknown(board, *kind);
  }
}
void ZamrelWindowDriver::link_button_press() {
  const std::vector<ZamrelBoard> boards = ZamrelLinkReader(*app_->serial_manager).boards();
  // With no board known the press is still sent, under an empty UUID.
  link_button_press(boards.empty() ? std::string() : boards.front().uuid);
}
void ZamrelWindowDriver::link_button_press(const std::string& uuid) { app_->on_button_press(uuid); }
void ZamrelWindowDriver::link_scan_enabled(bool enabled) { app_->set_scan_enabled(enabled); }
void ZamrelWindowDriver::link_port_lost(const std::string& port_name, const std::string& uuid) {
  app_->on_port_lost(port_name, uuid);
}

SensorPtr ZamrelWindowDriver::add_sensor(const std::string& type, const std::string& units, const std::string& uuid) {
  // The uid joins board and type, as in "B7E2_Voltage", so a second sensor of the same type and
  // board falls on the same registry key. A type that does not parse throws at value(), before the
  // registry is touched.
  auto sensor = std::make_shared<ZamrelSensor>("/dev/null", uuid + "_" + type, parse_sensor_kind(type).value(), nullptr,
                                               units.empty() ? std::nullopt : std::optional<std::string>(units));
  // The seam needs a name: a temporary would be gone at the end of its own statement, before the
  // registry is changed.
  ZamrelLinkSeam link(*app_->serial_manager);
  link.sensors().set(sensor->uid, sensor);
  return sensor;
}

std::vector<SensorPtr> ZamrelWindowDriver::sensors() const { return app_->serial_manager->get_sensors(); }
int ZamrelWindowDriver::link_threads() const { return app_->serial_manager->background_threads(); }
bool ZamrelWindowDriver::link_lock_free() const { return ZamrelLinkSeam::mutex_free(*app_->serial_manager); }

void ZamrelWindowDriver::drop_sensors() {
  ZamrelLinkSeam link(*app_->serial_manager);
  // Only the registry's entries go; a SensorPtr that a test still holds keeps its sensor alive.
  link.sensors().clear();
}

DataHistory ZamrelWindowDriver::history(const SensorPtr& sensor) const {
  return ZamrelLinkReader(*app_->serial_manager).history(sensor);
}

std::optional<std::string> ZamrelWindowDriver::units(const SensorPtr& sensor) const {
  return ZamrelLinkReader(*app_->serial_manager).units(sensor);
}

std::pair<DataHistory, DataHistory> ZamrelWindowDriver::histories(const SensorPtr& first,
                                                                  const SensorPtr& second) const {
  // Both from one read of the link: the same instant of the two.
  std::pair<DataHistory, DataHistory> both;
  for (const ZamrelSensorHistory& s : ZamrelLinkReader(*app_->serial_manager).histories()) {
    // Two separate tests, so that the same sensor given twice fills both histories. A sensor the
    // link does not list leaves its history empty.
    if (s.sensor == first) both.first = s.history;
    if (s.sensor == second) both.second = s.history;
  }
  return both;
}

void ZamrelWindowDriver::set_history(const SensorPtr& sensor, const std::vector<double>& values,
                                     std::vector<double> times) {
  // Held across the clearing and the refilling, so that a reader taking the link's lock cannot
  // find the history half filled.
  ZamrelLinkSeam link(*app_->serial_manager);
  sensor->clear_history();
  // `times` is indexed unchecked, so unless it is empty it needs at least as many entries as
  // `values`. Three values without times land at 0.0, 0.1 and 0.2 s.
  for (std::size_t k = 0; k < values.size(); ++k) sensor->add_data(times.empty() ? 0.1 * k : times[k], values[k]);
}

void ZamrelWindowDriver::add_sample(const SensorPtr& sensor, double t, double value) {
  ZamrelLinkSeam link(*app_->serial_manager);
  sensor->add_data(t, value);
}

void ZamrelWindowDriver::remove_sensor(const SensorPtr& sensor) {
  ZamrelLinkSeam link(*app_->serial_manager);
  // Matched by uid and not by pointer, so the entry goes even if it holds another object with that
  // uid; an unknown uid removes nothing.
  link.sensors().erase_if([&](const std::string& uid, const SensorPtr&) { return uid == sensor->uid; });
}

SensorPtr ZamrelWindowDriver::voltage_sensor() const { return app_->serial_manager->get_voltage_sensor(); }
SensorPtr ZamrelWindowDriver::current_sensor() const { return app_->serial_manager->get_current_sensor(); }

void ZamrelWindowDriver::set_run_start(double monotonic_s) {
  ZamrelLinkSeam link(*app_->serial_manager);
  link.experiment_start_time() = monotonic_s;
}
