#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sensors/zamrel_app_interface.h"

// The application side of the sensor link for tests without a window: posts
// queue up like events of a UI thread, and pump() runs them on the test's own
// thread in posting order, recording what the display would have shown.
class RecordingApp : public ZamrelAppInterface {
 public:
  struct Status {
    bool connected;
    int voltage;
    int current;
  };
  struct Live {
    ZamrelSensorKind type;
    std::optional<double> value;  // none: the unit is not known
    std::string uuid;             // the board's
    std::optional<double> stored;
  };

  void post(std::function<void()> fn) override;
  void log(const std::string& message) override { logs.push_back(message); }
  void update_connection_status(bool connected, int v, int i) override { statuses.push_back({connected, v, i}); }
  void update_sensor_dropdowns() override { ++dropdown_updates; }
  void update_live_value(const std::string& uuid, ZamrelSensorKind type, double value, double stored) override {
    live.push_back({type, value, uuid, stored});
  }
  void update_live_unit_unknown(const std::string& uuid, ZamrelSensorKind type) override {
    live.push_back({type, std::nullopt, uuid, std::nullopt});
  }
  void on_button_press(const std::string& uuid) override {
    ++button_presses;
    pressed_boards.push_back(uuid);
  }
  void set_scan_enabled(bool enabled) override {
    scan_enabled = enabled;
    if (enabled) ++scan_enables;
  }
  void on_port_lost(const std::string& port_name, const std::string& uuid) override {
    lost_ports.push_back(port_name + " " + uuid);
  }
  void on_board_found(const std::string& port_name, const std::string& uuid) override {
    found_ports.push_back(port_name + " " + uuid);
  }

  // Runs every posted call now queued.
  void pump();
  // How many posted calls wait to be run: what a stalled UI thread would hold.
  std::size_t queued();
  // Pumps until `done` holds or the time-out passes; returns `done()`.
  bool pump_until(const std::function<bool()>& done, double timeout_s);
  // Pumps for a while, for effects that must not happen.
  void pump_for(double seconds);

  bool has_log(const std::string& line) const;
  int count_logs(const std::string& line) const;

  std::vector<std::string> logs;
  std::vector<Status> statuses;
  std::vector<Live> live;
  std::vector<std::string> lost_ports;   // "<port> <uuid>"
  std::vector<std::string> found_ports;  // "<port> <uuid>"
  int dropdown_updates = 0;
  int button_presses = 0;
  std::vector<std::string> pressed_boards;  // the UUID of each press, in order
  int scan_enables = 0;
  bool scan_enabled = true;

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
};
