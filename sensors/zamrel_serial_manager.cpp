#include "sensors/zamrel_serial_manager.h"

#include <chrono>

#include "sensors/termios_serial_backend.h"

namespace {

const std::string kRule(50, '=');
constexpr double kAttemptSeconds = 1.0;
constexpr double kScanSeconds = 10.0;
constexpr auto kDiscoveryPoll = std::chrono::milliseconds(10);
constexpr auto kDataPassSleep = std::chrono::milliseconds(10);
// Bounds one port's share of a pass, so that a flooding device cannot hold
// the mutex for long; what is left waits for the next pass.
constexpr std::size_t kMaxReadPerPass = 256 * 1024;
constexpr auto kStopPause = std::chrono::milliseconds(50);

bool names_voltage_or_current(const std::vector<std::string>& types) {
  for (const auto& t : types) {
    if (t == "Voltage" || t == "Current") return true;
  }
  return false;
}

void write_command(SerialPort& port, const std::string& command) {
  port.write(command_bytes(command));
  port.flush();
}

}  // namespace

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ZamrelSerialManager::ZamrelSerialManager(ZamrelAppInterface& app_, std::shared_ptr<SerialBackend> backend)
    : app(app_), backend_(backend ? std::move(backend) : std::make_shared<TermiosSerialBackend>()) {}

ZamrelSerialManager::~ZamrelSerialManager() {
  running = false;
  wait_for_background_threads();
}

template <typename Fn>
std::thread::id ZamrelSerialManager::spawn(Fn fn) {
  {
    std::lock_guard<std::mutex> guard(threads_mutex_);
    ++live_threads_;
  }
  std::thread thread([this, fn = std::move(fn)]() mutable {
    fn();
    std::lock_guard<std::mutex> guard(threads_mutex_);
    --live_threads_;
    threads_done_.notify_all();
  });
  std::thread::id id = thread.get_id();
  thread.detach();
  return id;
}

void ZamrelSerialManager::wait_for_background_threads() {
  std::unique_lock<std::mutex> guard(threads_mutex_);
  threads_done_.wait(guard, [this] { return live_threads_ == 0; });
}

int ZamrelSerialManager::background_threads() {
  std::lock_guard<std::mutex> guard(threads_mutex_);
  return live_threads_;
}

void ZamrelSerialManager::log(const std::string& message) {
  ZamrelAppInterface* target = &app;
  app.post([target, message] { target->log(message); });
}

void ZamrelSerialManager::start_scan() {
  app.set_scan_enabled(false);
  spawn([this] { scan_for_sensors(); });
}

void ZamrelSerialManager::scan_for_sensors() {
  log(kRule);
  log("Starting scan for Voltage/Current sensors...");
  {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& entry : port_connections) {
      try {
        entry.second.serial->close();
      } catch (...) {
        // A port that fails to close must not keep the others open.
      }
    }
    port_connections.clear();
    sensors.clear();
  }

  std::vector<std::string> ports;
  try {
    ports = backend_->list_ports();
  } catch (...) {
    ports.clear();  // a platform that cannot list its ports has none to probe
  }

  ZamrelAppInterface* target = &app;
  if (ports.empty()) {
    log("[WARNING] No COM ports found!");
    app.post([target] { target->update_connection_status(false, 0, 0); });
    app.post([target] { target->set_scan_enabled(true); });
    return;
  }

  std::string names;
  for (std::size_t i = 0; i < ports.size(); ++i) names += (i ? ", " : "") + ports[i];
  log("Found " + std::to_string(ports.size()) + " ports: " + names);
  {
    std::lock_guard<std::mutex> guard(lock);
    active_scans = static_cast<int>(ports.size());
  }
  for (const auto& port : ports) {
    spawn([this, port] { scan_port_progressive(port); });
  }
}

void ZamrelSerialManager::scan_port_progressive(const std::string& port_name) {
  SerialPortPtr port;
  bool registered = false;
  try {
    port = backend_->open(port_name);
    const double scan_start = monotonic_seconds();
    std::optional<ParsedMessage> init;

    while (!init && monotonic_seconds() - scan_start < kScanSeconds) {
      if (std::size_t waiting = port->in_waiting()) port->read(waiting);
      port->reset_input_buffer();
      write_command(*port, "DISCOVER!");

      const double attempt_start = monotonic_seconds();
      std::string line_buffer;
      while (monotonic_seconds() - attempt_start < kAttemptSeconds) {
        if (port->in_waiting() > 0) {
          std::string byte = port->read(1);
          // Each byte is decoded on its own: anything beyond ASCII is dropped.
          if (byte.size() == 1 && static_cast<unsigned char>(byte[0]) < 0x80) line_buffer += byte;
          std::size_t newline = line_buffer.find('\n');
          if (newline != std::string::npos) {
            std::string line = trim(line_buffer.substr(0, newline));
            if (line.rfind("I;", 0) == 0) {
              ParsedMessage msg = parse_message(line);
              if (msg.kind == "INIT" && names_voltage_or_current(msg.list("T"))) {
                init = std::move(msg);
                break;
              }
            }
            line_buffer.erase(0, newline + 1);
          }
        }
        std::this_thread::sleep_for(kDiscoveryPoll);
      }
    }

    if (init) {
      write_command(*port, "ACK!");
      std::optional<std::string> uuid = init->text("UUID");
      if (!uuid) throw SerialError("INIT without UUID");

      std::vector<std::string> units;
      if (auto u = init->text("U"); u && !u->empty()) units = split_text(*u, ',');
      {
        std::lock_guard<std::mutex> guard(lock);
        port_connections.set(port_name, PortConnection{port, "", *uuid});
        registered = true;
        std::vector<std::string> types = init->list("T");
        for (std::size_t i = 0; i < types.size(); ++i) {
          const std::string& type = types[i];
          if (type != "Voltage" && type != "Current") continue;
          std::optional<std::string> unit;
          if (i < units.size()) unit = units[i];
          std::string uid = *uuid + "_" + type;
          sensors.set(uid, std::make_shared<ZamrelSensor>(port_name, uid, type, port, unit));
          log("[SUCCESS] " + type + " sensor on " + port_name);
        }
      }
      ZamrelAppInterface* target = &app;
      app.post([target] { target->update_sensor_dropdowns(); });
      app.post([this] { _update_connection_status_now(); });
    }
  } catch (...) {
    // A port that is busy, missing or fails during the handshake ends its
    // worker silently; the scan completes with the others.
  }
  if (port && !registered) {
    try {
      port->close();
    } catch (...) {
    }
  }
  on_scan_thread_complete();
}

void ZamrelSerialManager::on_scan_thread_complete() {
  int remaining = 0;
  int total = 0, voltage = 0, current = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    remaining = --active_scans;
    if (remaining == 0) {
      for (const auto& entry : sensors) {
        ++total;
        if (entry.second->sensor_type == "Voltage") ++voltage;
        if (entry.second->sensor_type == "Current") ++current;
      }
    }
  }
  if (remaining != 0) return;

  ZamrelAppInterface* target = &app;
  log(kRule);
  if (total > 0) {
    log("[SUCCESS] Scan complete: " + std::to_string(voltage) + " Voltage, " + std::to_string(current) +
        " Current sensor(s)");
  } else {
    log("[WARNING] Scan complete: No Voltage/Current sensors found.");
    app.post([target] { target->update_connection_status(false, 0, 0); });
  }
  app.post([target] { target->set_scan_enabled(true); });
}

void ZamrelSerialManager::_update_connection_status_now() {
  int voltage = 0, current = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& entry : sensors) {
      if (entry.second->sensor_type == "Voltage") ++voltage;
      if (entry.second->sensor_type == "Current") ++current;
    }
  }
  app.update_connection_status(true, voltage, current);
}

std::vector<SensorPtr> ZamrelSerialManager::get_sensors() {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<SensorPtr> all;
  for (const auto& entry : sensors) all.push_back(entry.second);
  return all;
}

SensorPtr ZamrelSerialManager::get_voltage_sensor() {
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& entry : sensors) {
    if (entry.second->sensor_type == "Voltage") return entry.second;
  }
  return nullptr;
}

SensorPtr ZamrelSerialManager::get_current_sensor() {
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& entry : sensors) {
    if (entry.second->sensor_type == "Current") return entry.second;
  }
  return nullptr;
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

void ZamrelSerialManager::start_data_collection() {
  running = true;
  std::uint64_t run = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    experiment_start_time = monotonic_seconds();
    run = ++run_number_;
    send_to_all("START!");
  }
  data_thread = spawn([this, run] { _data_loop(run); });
}

void ZamrelSerialManager::stop_data_collection() {
  running = false;
  std::this_thread::sleep_for(kStopPause);
  std::lock_guard<std::mutex> guard(lock);
  send_to_all("STOP!");
}

void ZamrelSerialManager::_data_loop(std::uint64_t run) {
  while (running) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (run != run_number_) return;
      for (auto& entry : port_connections) {
        PortConnection& conn = entry.second;
        try {
          if (conn.serial->in_waiting() == 0) continue;
          conn.buffer += decode_utf8_dropping_invalid(conn.serial->read_available(kMaxReadPerPass));
        } catch (...) {
          continue;  // a read error is retried at the next pass
        }
        // Lines are cut at a moving offset and the buffer shortened once, so a
        // large chunk costs no more than its length.
        std::size_t start = 0, newline;
        while ((newline = conn.buffer.find('\n', start)) != std::string::npos) {
          std::string line = trim(conn.buffer.substr(start, newline - start));
          start = newline + 1;
          if (line.empty()) continue;
          try {
            _process_message(entry.first, line);
          } catch (...) {
            // Only the failing line is lost: the lines behind it belong to
            // this pass and this run.
          }
        }
        conn.buffer.erase(0, start);
      }
    }
    std::this_thread::sleep_for(kDataPassSleep);
  }
}

void ZamrelSerialManager::_process_message(const std::string& port_name, const std::string& message) {
  ParsedMessage msg = parse_message(message);
  ZamrelAppInterface* target = &app;
  if (msg.kind == "DATA") {
    std::optional<std::string> type = msg.text("T");
    double reading = 0.0;
    if (std::optional<std::string> v = msg.text("V")) {
      std::optional<double> parsed = parse_reading(*v);
      if (!parsed) throw std::invalid_argument("reading is not a number: " + *v);
      reading = *parsed;
    }
    const double sample_time = monotonic_seconds() - experiment_start_time.value_or(0.0);
    if (!type) return;
    for (auto& entry : sensors) {
      ZamrelSensor& sensor = *entry.second;
      if (sensor.port_name == port_name && sensor.sensor_type == *type) {
        sensor.add_data(sample_time, reading);
        app.post([target, t = *type, reading] { target->update_live_value(t, reading); });
        return;
      }
    }
  } else if (msg.kind == "BUTTON") {
    app.post([target] { target->on_button_press(); });
  }
}
