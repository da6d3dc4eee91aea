#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "sensors/zamrel_app_interface.h"

// The sensor link's application without a window: posted calls wait in a
// queue that the main thread runs with pump(), in posting order; log lines
// go to standard error with the time of day, in their visible form (a
// carriage return as "\r").
class ZamrelHeadlessApp : public ZamrelAppInterface {
 public:
  void post(std::function<void()> fn) override;
  void log(const std::string& message) override;
  void update_connection_status(bool, int, int) override {}
  void update_sensor_dropdowns() override {}
  void update_live_value(const std::string&, ZamrelSensorKind, double, double) override {}
  void update_live_unit_unknown(const std::string&, ZamrelSensorKind) override {}
  void on_button_press(const std::string&) override {}
  void set_scan_enabled(bool enabled) override;
  void on_port_lost(const std::string&, const std::string&) override {}
  void on_board_found(const std::string&, const std::string&) override {}

  // Runs what is queued, waiting at most `wait_s` for the first call.
  void pump(double wait_s);
  // A scan has ended since the last reset_scan().
  bool scan_done() const { return scan_done_; }
  void reset_scan() { scan_done_ = false; }
  // Keeps log lines off standard error (for --list, whose output is the list).
  bool quiet = false;
  // Called before a log line is printed, so that a progress line can clear itself.
  std::function<void()> before_log;

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool scan_done_ = false;                   // main thread only
};
