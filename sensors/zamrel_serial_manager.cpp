#include "sensors/zamrel_serial_manager.h"

#include <cstring>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

#include "sensors/termios_serial_backend.h"
#include "sensors/zamrel_init_line.h"
#include "sensors/zamrel_stored_units.h"
#include "sensors/zamrel_visible_text.h"

namespace {

const std::string kRule(50, '=');
constexpr double kAttemptSeconds = 1.0;
constexpr double kScanSeconds = 10.0;
constexpr auto kDiscoveryPoll = std::chrono::milliseconds(10);
// One poll reads at most a line of the longest kind, with its line feed.
constexpr std::size_t kDiscoveryReadLimit = ZamrelLineBuffer::kMaxUnfinished + 1;
constexpr auto kDataPassSleep = std::chrono::milliseconds(10);
// Bounds one port's share of a pass, so that a flooding device cannot hold
// the mutex for long; what is left waits for the next pass.
constexpr std::size_t kMaxReadPerPass = 256 * 1024;
constexpr auto kStopPause = std::chrono::milliseconds(50);
// A board's presses are taken at most once in this time, the window's
// refresh period: a button that bounces or is stuck, or a board that floods
// BTN lines, gives one capture a refresh, and the rest are counted.
constexpr double kPressInterval = 0.1;
// How long Stop waits for the data thread's last pass; only a port whose
// read hangs could take that long.
constexpr auto kLastPassLimit = std::chrono::milliseconds(500);
// How often, during a run, the port of a lost board is probed again.
constexpr double kReprobeSeconds = 2.0;
// A port whose reads fail this many passes in a row (about a second) counts
// as gone, like one that hung up; shorter trouble is retried silently.
constexpr int kFailedPassesUntilLost = 100;

// A sensor whose readings have no stored number: it is registered, and said
// to be in a unit the link does not know, by its board and the unit.
std::string unknown_unit_line(const std::string& type, const std::string& uuid, const std::string& port_name,
                              const std::string& unit, bool lost_bytes) {
  return "[WARNING] " + type + " sensor of " + visible_text(uuid) + " on " + port_name +
         " reports in an unknown unit \"" + visible_text(unit) + "\"" +
         (lost_bytes ? " (discovery drops its bytes beyond ASCII)" : "") + ": its readings are not recorded";
}

// A run time in the log: seconds with two decimals, in any locale.
std::string run_seconds(double seconds) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2);
  return std::string(text, result.ptr) + " s";
}

bool names_a_known_kind(const std::vector<std::string>& types) {
  for (const auto& t : types) {
    if (parse_sensor_kind(t)) return true;
  }
  return false;
}

// A port whose device is still there: it neither hung up nor fails.
bool still_open(SerialPort& port) {
  try {
    port.in_waiting();
    return true;
  } catch (...) {
    return false;
  }
}

void write_command(SerialPort& port, const std::string& command) {
  port.write(command_bytes(command));
  port.flush();
}

void read_port(PortRead& read) {
  try {
    if (read.serial->in_waiting() == 0) return;
    read.chunk = read.serial->read_available(kMaxReadPerPass);
    read.outcome = PortRead::Outcome::data;
  } catch (const SerialHangup&) {
    read.outcome = PortRead::Outcome::hung_up;
  } catch (...) {
    read.outcome = PortRead::Outcome::failed;
  }
}

}  // namespace

ZamrelSerialManager::ZamrelSerialManager(ZamrelAppInterface& app_, std::shared_ptr<SerialBackend> backend,
                                         std::shared_ptr<ZamrelClock> clock)
    : app(app_),
      backend_(backend ? std::move(backend) : std::make_shared<TermiosSerialBackend>()),
      clock_(clock ? std::move(clock) : std::make_shared<ZamrelSteadyClock>()) {}

ZamrelSerialManager::~ZamrelSerialManager() {
  running = false;
  wait_for_background_threads();
}

template <typename Fn>
std::thread::id ZamrelSerialManager::spawn(Fn fn) {
  {
    ZamrelLock guard(threads_mutex_);
    ++live_threads_;
  }
  std::thread thread([this, fn = std::move(fn)]() mutable {
    fn();
    ZamrelLock guard(threads_mutex_);
    --live_threads_;
    threads_done_.notify_all();
  });
  std::thread::id id = thread.get_id();
  thread.detach();
  return id;
}

void ZamrelSerialManager::wait_for_background_threads() {
  ZamrelLock guard(threads_mutex_);
  while (live_threads_ != 0) threads_done_.wait(guard);
}

int ZamrelSerialManager::background_threads() {
  ZamrelLock guard(threads_mutex_);
  return live_threads_;
}

void ZamrelSerialManager::log(const std::string& message) {
  outbox_->put_log(message);
  _post_fetch();
}

void ZamrelSerialManager::start_scan() {
  app.set_scan_enabled(false);
  spawn([this] { scan_for_sensors(); });
}

void ZamrelSerialManager::scan_for_sensors() {
  log(kRule);
  log("Starting scan for Voltage/Current sensors...");
  std::vector<std::string> ports;
  try {
    ports = backend_->list_ports();
  } catch (...) {
    ports.clear();  // a platform that cannot list its ports has none to probe
  }

  ZamrelAppInterface* target = &app;
  std::vector<std::string> probe;       // the ports the workers try
  std::vector<std::string> kept_lines;  // the sensors on boards left streaming
  {
    ZamrelLinkLock guard(lock);
    // During a run a board that streams on a listed port is left as it is:
    // probing it would throw away what it sends meanwhile. Every other port
    // is closed and probed again; a board of the run that was live on one
    // is lost from now until it is found again.
    scan_in_run_ = run_commanded_;
    OrderedMap<std::string, PortConnection> kept;
    for (auto& entry : port_connections) {
      const bool listed = std::find(ports.begin(), ports.end(), entry.first) != ports.end();
      if (scan_in_run_ && listed && !entry.second.lost && still_open(*entry.second.serial)) {
        kept.set(entry.first, std::move(entry.second));
        continue;
      }
      if (scan_in_run_ && !entry.second.lost) {
        _mark_lost(entry.first, entry.second);
        continue;
      }
      try {
        entry.second.serial->close();
      } catch (...) {
        // A port that fails to close must not keep the others open.
      }
    }
    port_connections = std::move(kept);
    // A record keeps its place and its history until the end of the scan,
    // which drops it unless its board is found again.
    unconfirmed_.clear();
    for (const auto& entry : sensors) {
      if (port_connections.find(entry.second->port_name)) {
        kept_lines.push_back(std::string("[SUCCESS] ") + sensor_kind_name(entry.second->sensor_type) + " sensor on " +
                             entry.second->port_name);
      } else {
        unconfirmed_.push_back(entry.first);
      }
    }
    for (const auto& port : ports) {
      if (!port_connections.find(port)) probe.push_back(port);
    }
    active_scans = static_cast<int>(probe.size());
  }

  if (ports.empty()) {
    log("[WARNING] No COM ports found!");
    {
      ZamrelLinkLock guard(lock);
      // The boards of a run stay, lost, until the run finds them again.
      if (!scan_in_run_) sensors.clear();
      unconfirmed_.clear();
      scan_in_run_ = false;
    }
    _hand_over([target] { target->update_connection_status(false, 0, 0); });
    _hand_over([target] { target->set_scan_enabled(true); });
    return;
  }

  std::string names;
  for (std::size_t i = 0; i < ports.size(); ++i) names += (i ? ", " : "") + ports[i];
  log("Found " + std::to_string(ports.size()) + " ports: " + names);
  for (const std::string& line : kept_lines) log(line);
  if (!kept_lines.empty()) {
    _hand_over([target] { target->update_sensor_dropdowns(); });
    _hand_over([this] { _update_connection_status_now(); });
  }
  if (probe.empty()) {
    _finish_scan();
    return;
  }
  for (const auto& port : probe) {
    spawn([this, port] { scan_port_progressive(port); });
  }
}

void ZamrelSerialManager::scan_port_progressive(const std::string& port_name) {
  _probe_port(port_name);
  on_scan_thread_complete();
}

bool ZamrelSerialManager::_probe_port(const std::string& port_name) {
  SerialPortPtr port;
  bool registered = false;
  try {
    port = backend_->open(port_name);
    if (std::optional<ZamrelInitLine> init = _discover(*port)) registered = _register(port_name, port, *init);
  } catch (...) {
    // A port that is busy, missing or fails during the handshake ends its
    // probe silently; a scan completes with the others.
  }
  if (port && !registered) {
    try {
      port->close();
    } catch (...) {
    }
  }
  return registered;
}

std::optional<ZamrelInitLine> ZamrelSerialManager::_discover(SerialPort& port) {
  const double scan_start = clock_->now();
  std::optional<ZamrelInitLine> init;
  while (!init && clock_->now() - scan_start < kScanSeconds) {
    if (std::size_t waiting = port.in_waiting()) port.read(waiting);
    port.reset_input_buffer();
    write_command(port, "DISCOVER!");

    const double attempt_start = clock_->now();
    // The bytes of the attempt not yet cut into lines, as they came.
    std::string line_buffer;
    bool discarding = false;  // inside a line that ran past the bound, up to its line feed
    while (!init && clock_->now() - attempt_start < kAttemptSeconds) {
      if (const std::size_t waiting = port.in_waiting()) {
        // What the port holds, a line's worth at most: a long INIT line
        // within the protocol's bound is read well inside its second.
        line_buffer += port.read(std::min(waiting, kDiscoveryReadLimit));
        std::size_t newline;
        while (!init && (newline = line_buffer.find('\n')) != std::string::npos) {
          const std::string raw = line_buffer.substr(0, newline);
          line_buffer.erase(0, newline + 1);
          const bool overlong = discarding || raw.size() > ZamrelLineBuffer::kMaxUnfinished;
          discarding = false;
          if (overlong) continue;
          ZamrelInitLine line = read_init_line(raw);
          if (line.message.kind == "INIT" && names_a_known_kind(line.message.list("T"))) init = std::move(line);
        }
        if (line_buffer.size() > ZamrelLineBuffer::kMaxUnfinished) {
          line_buffer.clear();
          discarding = true;
        }
        if (init) break;
      }
      clock_->sleep_for(kDiscoveryPoll);
    }
  }
  return init;
}

bool ZamrelSerialManager::_register(const std::string& port_name, const SerialPortPtr& port,
                                    const ZamrelInitLine& init) {
  std::optional<std::string> uuid = init.message.text("UUID");
  if (!uuid) {
    write_command(*port, "ACK!");
    throw SerialError("INIT without UUID");
  }

  const std::vector<std::string>& units = init.units;
  bool found_again = false;
  {
    ZamrelLinkLock guard(lock);
    // One UUID is one board: a second port that gives the UUID of a board
    // that is live on its own is not that board, and whose readings it
    // sends cannot be told. The check and the registration are one hold,
    // so that two ports of one UUID found at once cannot both pass.
    for (const auto& entry : port_connections) {
      if (entry.second.uuid != *uuid || entry.second.lost || entry.first == port_name) continue;
      log("[WARNING] " + visible_text(*uuid) + " on " + port_name + " is refused: the same UUID is connected on " +
          entry.first + "; it is neither registered nor started there");
      return false;
    }
    write_command(*port, "ACK!");
    const bool in_run = run_commanded_;
    if (in_run) {
      // A board of the run from now: what it sent before START belongs to
      // no run, and it measures at the resolution shown before it starts.
      port->reset_input_buffer();
      if (resolution_command_) write_command(*port, *resolution_command_);
      write_command(*port, "START!");
    }
    const bool returning = in_run && _lost_in_run(*uuid);
    bool known = false;
    for (const auto& entry : sensors) known |= entry.second->board_uuid() == *uuid;
    // The board's lost connections, here or on the port it left, are closed
    // already; this one takes their place.
    port_connections.erase_if([&](const std::string& name, const PortConnection& conn) {
      return conn.uuid == *uuid && conn.lost && name != port_name;
    });
    port_connections.set(port_name, PortConnection{port, {}, *uuid});
    std::vector<std::string> types = init.message.list("T");
    for (std::size_t i = 0; i < types.size(); ++i) {
      const std::optional<ZamrelSensorKind> kind = parse_sensor_kind(types[i]);
      if (!kind) continue;
      const std::string type = sensor_kind_name(*kind);
      std::optional<std::string> unit;
      if (i < units.size()) unit = units[i];
      std::string uid = *uuid + "_" + type;
      if (SensorPtr* known_record = sensors.find(uid)) {
        // Found again, wherever it sits now: the record, its place and its
        // history go on, in the units of its new INIT line.
        (*known_record)->port_name = port_name;
        (*known_record)->serial_obj = port;
        (*known_record)->units = unit;
        unconfirmed_.erase(std::remove(unconfirmed_.begin(), unconfirmed_.end(), uid), unconfirmed_.end());
      } else {
        sensors.set(uid, std::make_shared<ZamrelSensor>(port_name, uid, *kind, port, unit));
      }
      log("[SUCCESS] " + type + " sensor on " + port_name);
      if (!unit_known(*kind, unit)) log(unknown_unit_line(type, *uuid, port_name, *unit, init.unit_lost_bytes[i]));
    }
    if (returning) {
      const double time = _run_time();
      board_events.push_back({ZamrelBoardEvent::Kind::found, time, *uuid, port_name});
      marks.push_back({time, zamrel_marks::found(*uuid, port_name)});
      log("[SUCCESS] " + visible_text(*uuid) + " found again on " + port_name + " at " + run_seconds(time) +
          ": its readings go on in the run");
      found_again = true;
    } else if (in_run && !known) {
      log("[SUCCESS] " + visible_text(*uuid) + " joins the run on " + port_name + " at " + run_seconds(_run_time()));
    }
  }
  ZamrelAppInterface* target = &app;
  _hand_over([target] { target->update_sensor_dropdowns(); });
  _hand_over([this] { _update_connection_status_now(); });
  if (found_again) _hand_over([target, port_name, uuid = *uuid] { target->on_board_found(port_name, uuid); });
  return true;
}

bool ZamrelSerialManager::_lost_in_run(const std::string& uuid) {
  for (auto it = board_events.rbegin(); it != board_events.rend(); ++it) {
    if (it->uuid == uuid) return it->kind == ZamrelBoardEvent::Kind::lost;
  }
  return false;
}

void ZamrelSerialManager::_reprobe_lost_boards() {
  std::vector<std::string> ports;
  {
    ZamrelLinkLock guard(lock);
    // A scan probes every port itself.
    if (active_scans > 0 || !run_commanded_) return;
    for (const auto& entry : sensors) {
      const std::string& port_name = entry.second->port_name;
      if (!_lost_in_run(entry.second->board_uuid())) continue;
      // Another board took the port over meanwhile.
      const PortConnection* conn = port_connections.find(port_name);
      if (conn && !conn->lost) continue;
      if (std::find(reprobing_.begin(), reprobing_.end(), port_name) != reprobing_.end()) continue;
      reprobing_.push_back(port_name);
      ports.push_back(port_name);
    }
  }
  for (const std::string& port_name : ports) {
    spawn([this, port_name] {
      _probe_port(port_name);
      ZamrelLinkLock guard(lock);
      reprobing_.erase(std::remove(reprobing_.begin(), reprobing_.end(), port_name), reprobing_.end());
    });
  }
}

void ZamrelSerialManager::on_scan_thread_complete() {
  int remaining = 0;
  {
    ZamrelLinkLock guard(lock);
    remaining = --active_scans;
  }
  if (remaining == 0) _finish_scan();
}

void ZamrelSerialManager::_finish_scan() {
  int total = 0, voltage = 0, current = 0;
  {
    ZamrelLinkLock guard(lock);
    // A copy taken under the lock: the analysis sees the callback apart.
    // A record of a board of the run stays, lost, when it was not found.
    std::vector<std::string> dropped;
    if (!scan_in_run_ && !run_commanded_) dropped = unconfirmed_;
    sensors.erase_if([&dropped](const std::string& uid, const SensorPtr&) {
      return std::find(dropped.begin(), dropped.end(), uid) != dropped.end();
    });
    unconfirmed_.clear();
    scan_in_run_ = false;
    for (const auto& entry : sensors) {
      ++total;
      if (entry.second->sensor_type == ZamrelSensorKind::voltage) ++voltage;
      if (entry.second->sensor_type == ZamrelSensorKind::current) ++current;
    }
    // No board streams behind a stopped window: one registered after a Stop
    // that came during the scan, or one found streaming (left so by a window
    // closed during its run), is told to stop when the scan ends outside a run.
    if (!run_commanded_) send_to_all("STOP!");
  }

  ZamrelAppInterface* target = &app;
  log(kRule);
  if (total > 0) {
    log("[SUCCESS] Scan complete: " + std::to_string(voltage) + " Voltage, " + std::to_string(current) +
        " Current sensor(s)");
  } else {
    log("[WARNING] Scan complete: No Voltage/Current sensors found.");
    _hand_over([target] { target->update_connection_status(false, 0, 0); });
  }
  _hand_over([target] { target->set_scan_enabled(true); });
}

void ZamrelSerialManager::_update_connection_status_now() {
  int voltage = 0, current = 0;
  {
    ZamrelLinkLock guard(lock);
    for (const auto& entry : sensors) {
      const PortConnection* conn = port_connections.find(entry.second->port_name);
      if (!conn || conn->lost) continue;
      if (entry.second->sensor_type == ZamrelSensorKind::voltage) ++voltage;
      if (entry.second->sensor_type == ZamrelSensorKind::current) ++current;
    }
  }
  app.update_connection_status(voltage + current > 0, voltage, current);
}

std::vector<SensorPtr> ZamrelSerialManager::get_sensors() {
  ZamrelLinkLock guard(lock);
  std::vector<SensorPtr> all;
  for (const auto& entry : sensors) all.push_back(entry.second);
  return all;
}

SensorPtr ZamrelSerialManager::get_voltage_sensor() {
  ZamrelLinkLock guard(lock);
  for (const auto& entry : sensors) {
    if (entry.second->sensor_type == ZamrelSensorKind::voltage) return entry.second;
  }
  return nullptr;
}

SensorPtr ZamrelSerialManager::get_current_sensor() {
  ZamrelLinkLock guard(lock);
  for (const auto& entry : sensors) {
    if (entry.second->sensor_type == ZamrelSensorKind::current) return entry.second;
  }
  return nullptr;
}

bool ZamrelSerialManager::has_sensors() {
  ZamrelLinkLock guard(lock);
  return !sensors.empty();
}

std::string ZamrelSerialManager::get_port_name(const SensorPtr& sensor) {
  ZamrelLinkLock guard(lock);
  return sensor->port_name;
}

std::optional<std::string> ZamrelSerialManager::get_units(const SensorPtr& sensor) {
  ZamrelLinkLock guard(lock);
  return sensor->units;
}

void ZamrelSerialManager::send_to_all(const std::string& command) {
  for (auto& entry : port_connections) {
    try {
      write_command(*entry.second.serial, command);
    } catch (...) {
      // A board that is gone misses the command; the others still get it.
    }
  }
}

void ZamrelSerialManager::broadcast(const std::string& command) {
  ZamrelLinkLock guard(lock);
  send_to_all(command);
}

void ZamrelSerialManager::set_resolution(const std::string& command) {
  ZamrelLinkLock guard(lock);
  resolution_command_ = command;
  send_to_all(command);
  if (running) marks.push_back({_run_time(), zamrel_marks::resolution_set(command)});
}

std::optional<ZamrelMark> ZamrelSerialManager::mark(const std::string& text, std::optional<double> time) {
  ZamrelLinkLock guard(lock);
  if (!experiment_start_time) return std::nullopt;
  marks.push_back({time.value_or(_run_time()), text});
  return marks.back();
}

void ZamrelSerialManager::send_unit_command(const SensorPtr& sensor, const std::string& command,
                                            const std::string& unit) {
  // Between two passes, so that no chunk read before the command is stored
  // with the new unit.
  ZamrelLock between_passes(pass_lock_);
  {
    ZamrelLinkLock guard(lock);
    // What the board sent before the command is in the old unit: during a
    // run it becomes samples now, before the unit changes.
    if (running) _serve_waiting(sensor->port_name);
    write_command(*sensor->serial_obj, command);
    const bool changed = sensor->units != unit;
    sensor->units = unit;
    if (running && changed) {
      marks.push_back({_run_time(), zamrel_marks::unit_set(sensor->board_uuid(), sensor_kind_name(sensor->sensor_type), unit)});
    }
  }
  _post_fetch();
}

void ZamrelSerialManager::_serve_waiting(const std::string& port_name) {
  PortConnection* conn = port_connections.find(port_name);
  if (!conn || conn->lost) return;
  PortRead read{port_name, conn->serial, {}, {}};
  read_port(read);
  std::vector<std::string> overlong_reported;
  _serve_port(port_name, *conn, read, overlong_reported);
}

void ZamrelSerialManager::_hand_over(std::function<void()> fn) {
  outbox_->put_call(std::move(fn));
  _post_fetch();
}

void ZamrelSerialManager::_post_fetch() {
  if (!outbox_->fetch_due()) return;
  ZamrelAppInterface* target = &app;
  app.post([box = outbox_, target] { box->run_all(*target); });
}

bool ZamrelSerialManager::keep_history_block(const std::string& id, std::size_t block, const double* time,
                                             const double* value, const std::shared_ptr<const void>& keeper) {
  using List = ZamrelBlockList<double>;
  ZamrelLinkLock guard(lock);
  SensorPtr* sensor = sensors.find(id);
  if (!sensor || !*sensor) return false;
  DataHistory& history = (*sensor)->data_history;
  if ((block + 1) * List::kBlockSize > history.time.size() || (block + 1) * List::kBlockSize > history.value.size()) {
    return false;
  }
  if (history.time.block_kept(block) && history.value.block_kept(block)) return true;
  // The block's values lie side by side; a history that started over since
  // (a new record) holds other values here and keeps its own.
  if (std::memcmp(history.time.block(block), time, sizeof(double) * List::kBlockSize) != 0 ||
      std::memcmp(history.value.block(block), value, sizeof(double) * List::kBlockSize) != 0) {
    return false;
  }
  history.time.keep_elsewhere(block, time, keeper);
  history.value.keep_elsewhere(block, value, keeper);
  return true;
}

void ZamrelSerialManager::clear_histories() {
  // A data thread of the last run that is still in its pass would append
  // that run's readings after the clearing.
  ZamrelLock between_passes(pass_lock_);
  ZamrelLinkLock guard(lock);
  for (auto& entry : sensors) entry.second->clear_history();
  board_events.clear();
  marks.clear();
}

void ZamrelSerialManager::start_data_collection() {
  std::uint64_t run = 0;
  {
    // A data thread of the last run may still be in a pass; its reads must
    // not take bytes of this run, so the run begins between two passes.
    ZamrelLock between_passes(pass_lock_);
    ZamrelLinkLock guard(lock);
    experiment_start_time = clock_->now();
    ::clock_gettime(CLOCK_REALTIME, &experiment_start_wall);
    run = ++run_number_;
    press_gates_.clear();
    // Raised only once the run has its number: a data thread of the last run
    // that wakes up now finds the flag down or the number changed, and never
    // serves a pass with the last run's start time.
    running = true;
    run_commanded_ = true;
    // The events and marks of the last run are on its own clock.
    board_events.clear();
    marks.clear();
    _lose_boards_without_port();
    // Whatever a board sent after the last run stopped reading (its last
    // readings before STOP, a button pressed between runs, half a line)
    // belongs to no run: the new run begins with what follows START.
    for (auto& entry : port_connections) {
      entry.second.buffer.clear();
      try {
        entry.second.serial->reset_input_buffer();
      } catch (...) {
        // A port that cannot discard is gone or closed; its START fails too.
      }
    }
    send_to_all("START!");
  }
  data_thread = spawn([this, run] { _data_loop(run); });
}

void ZamrelSerialManager::stop_data_collection() {
  std::uint64_t run = 0;
  {
    ZamrelLinkLock guard(lock);
    send_to_all("STOP!");
    run_commanded_ = false;
    run = run_number_;
  }
  // The readings a board made before STOP reached it are still on their way.
  // The data thread reads them during the pause, then makes one last pass
  // after it sees the flag, so no line the board sent in this run is left
  // for the next Start to discard.
  std::this_thread::sleep_for(kStopPause);
  running = false;
  ZamrelLinkLock guard(lock);
  const auto limit = std::chrono::steady_clock::now() + kLastPassLimit;
  while (finished_run_ < run && run_number_ == run) {
    if (run_ended_.wait_until(guard, limit) == std::cv_status::timeout) break;
  }
  std::vector<std::string> left_out;
  for (const auto& [board, gate] : press_gates_) {
    if (gate.left_out == 0) continue;
    left_out.push_back("[WARNING] " + std::to_string(gate.left_out) + " button presses of " + visible_text(board) +
                       " were left out: a board's presses are taken at most once every 0.1 s");
  }
  press_gates_.clear();
  guard.unlock();
  for (const std::string& line : left_out) log(line);
}

void ZamrelSerialManager::_data_loop(std::uint64_t run) {
  // Ports whose overlong text this run has already reported.
  std::vector<std::string> overlong_reported;
  std::vector<PortRead> reads;
  // Blocks for the histories' next appends, their pages written between
  // passes: a new block's first writes then cost no page faults while the
  // mutex is held.
  std::vector<DataHistory::Spare> spares;
  std::size_t spares_wanted = 0;
  double next_reprobe = clock_->now() + kReprobeSeconds;
  while (true) {
    // The pass that follows the flag going down is the run's last.
    const bool last_pass = !running;
    reads.clear();
    ZamrelLock pass(pass_lock_);
    {
      ZamrelLinkLock guard(lock);
      if (run != run_number_) return;
      for (auto& entry : port_connections) {
        if (!entry.second.lost) reads.push_back({entry.first, entry.second.serial, {}, {}});
      }
      for (auto& entry : sensors) entry.second->data_history.take_spares(spares);
    }
    // A terminal's poll and read can wait for the kernel's worker that moves
    // received bytes into the line discipline: milliseconds on a busy
    // machine. The ports are read without the mutex, so that the window never
    // waits for that; a port the mutex holder closed meanwhile just fails.
    for (PortRead& read : reads) read_port(read);
    {
      ZamrelLinkLock guard(lock);
      if (run != run_number_) return;
      for (PortRead& read : reads) {
        // A scan may have replaced the connection while the port was read.
        PortConnection* conn = port_connections.find(read.port_name);
        if (conn && conn->serial == read.serial && !conn->lost) {
          _serve_port(read.port_name, *conn, read, overlong_reported);
        }
      }
      spares_wanted = 0;
      for (auto& entry : sensors) spares_wanted += entry.second->data_history.spares_wanted();
    }
    pass.unlock();
    // What the pass put in the outbox goes to the window once the mutex is
    // released, so that the mutex is not held for the posting.
    _post_fetch();
    if (last_pass) {
      ZamrelLinkLock guard(lock);
      if (run == run_number_) finished_run_ = run;
      run_ended_.notify_all();
      return;
    }
    while (spares.size() < spares_wanted) spares.push_back(ZamrelBlockList<double>::make_spare());
    if (clock_->now() >= next_reprobe) {
      _reprobe_lost_boards();
      next_reprobe = clock_->now() + kReprobeSeconds;
    }
    clock_->sleep_for(kDataPassSleep);
  }
}

void ZamrelSerialManager::_serve_port(const std::string& port_name, PortConnection& conn, const PortRead& read,
                                      std::vector<std::string>& overlong_reported) {
  switch (read.outcome) {
    case PortRead::Outcome::nothing:
      conn.failed_passes = 0;
      return;
    case PortRead::Outcome::hung_up:
      _mark_lost(port_name, conn);
      return;
    case PortRead::Outcome::failed:
      // Retried at the next pass, unless it keeps failing.
      if (++conn.failed_passes >= kFailedPassesUntilLost) _mark_lost(port_name, conn);
      return;
    case PortRead::Outcome::data:
      conn.failed_passes = 0;
      break;
  }
  bool discarded = conn.buffer.append(read.chunk);
  discarded |= conn.buffer.take_lines([&](const std::string& line) {
    lock.held_by_caller();  // called right here, with the lock this function holds
    try {
      _process_message(port_name, line);
    } catch (...) {
      // Only the failing line is lost: the lines behind it belong to this
      // pass and this run.
    }
  });
  if (discarded &&
      std::find(overlong_reported.begin(), overlong_reported.end(), port_name) == overlong_reported.end()) {
    overlong_reported.push_back(port_name);
    log("[WARNING] Discarding text from " + port_name + " that runs past " +
        std::to_string(ZamrelLineBuffer::kMaxUnfinished) + " bytes without a line feed");
  }
}

void ZamrelSerialManager::_mark_lost(const std::string& port_name, PortConnection& conn) {
  conn.lost = true;
  // Closed, so that the port's name opens again for the board's return; a
  // read that fails for good may not have let go of the device.
  try {
    conn.serial->close();
  } catch (...) {
  }
  const double lost_at = _run_time();
  board_events.push_back({ZamrelBoardEvent::Kind::lost, lost_at, conn.uuid, port_name});
  marks.push_back({lost_at, zamrel_marks::lost(conn.uuid, port_name)});
  log("[WARNING] Lost connection to " + port_name + " (" + visible_text(conn.uuid) + ")");
  ZamrelAppInterface* target = &app;
  _hand_over([target, port_name, uuid = conn.uuid] { target->on_port_lost(port_name, uuid); });
  _hand_over([this] { _update_connection_status_now(); });
}

double ZamrelSerialManager::_run_time() {
  const double now = clock_->now();
  return now - experiment_start_time.value_or(now);
}

void ZamrelSerialManager::_lose_boards_without_port() {
  std::vector<std::string> seen;
  bool any_lost = false;
  for (const auto& entry : sensors) {
    const std::string uuid = entry.second->board_uuid();
    if (std::find(seen.begin(), seen.end(), uuid) != seen.end()) continue;
    seen.push_back(uuid);
    const PortConnection* conn = port_connections.find(entry.second->port_name);
    if (conn && conn->uuid == uuid && !conn->lost) continue;
    const std::string port_name = entry.second->port_name;
    board_events.push_back({ZamrelBoardEvent::Kind::lost, 0.0, uuid, port_name});
    marks.push_back({0.0, zamrel_marks::lost(uuid, port_name)});
    log("[WARNING] Lost connection to " + port_name + " (" + visible_text(uuid) + ")");
    ZamrelAppInterface* target = &app;
    _hand_over([target, port_name, uuid] { target->on_port_lost(port_name, uuid); });
    any_lost = true;
  }
  // One status update for all of them, as for a board lost later in the run.
  if (any_lost) _hand_over([this] { _update_connection_status_now(); });
}

void ZamrelSerialManager::_process_message(const std::string& port_name, const std::string& message) {
  ParsedMessage msg = parse_message(message);
  if (msg.kind == "DATA") {
    std::optional<std::string> type = msg.text("T");
    double reading = 0.0;
    if (std::optional<std::string> v = msg.text("V")) {
      std::optional<double> parsed = parse_reading(*v);
      if (!parsed) throw std::invalid_argument("reading is not a number: " + *v);
      reading = *parsed;
    }
    const double sample_time = clock_->now() - experiment_start_time.value_or(0.0);
    // A type the link does not know has no record: the line is dropped.
    const std::optional<ZamrelSensorKind> kind = type ? parse_sensor_kind(*type) : std::nullopt;
    if (!kind) return;
    for (auto& entry : sensors) {
      ZamrelSensor& sensor = *entry.second;
      if (sensor.sensor_type != *kind || sensor.port_name != port_name) continue;
      // The one place where a reading becomes a stored number; the live
      // value shows the reading itself, beside the board's unit, in the
      // board's own row. A reading in a unit the link does not know has no
      // stored number: it stays out of the history, and so out of all that
      // is read from it.
      const std::optional<double> stored = stored_value(sensor.sensor_type, sensor.units, reading);
      if (stored) sensor.add_data(sample_time, *stored);
      outbox_->put_live_value(sensor.board_uuid(), *kind, reading, stored);
      return;
    }
  } else if (msg.kind == "BUTTON") {
    _take_press(port_name);
  }
}

void ZamrelSerialManager::_take_press(const std::string& port_name) {
  // A press belongs to the board on the port it came from.
  const PortConnection* conn = port_connections.find(port_name);
  const std::string uuid = conn ? conn->uuid : std::string();
  PressGate& gate = press_gates_[uuid];
  const double now = clock_->now();
  if ((!gate.taken_at || now - *gate.taken_at >= kPressInterval) && outbox_->put_press(uuid)) {
    gate.taken_at = now;
  } else {
    ++gate.left_out;
  }
}
