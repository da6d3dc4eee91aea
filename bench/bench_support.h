#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "sensors/zamrel_app_interface.h"

// An application that only counts what the link hands it, so that the
// benchmarks measure the link and not a display.
class CountingApp : public ZamrelAppInterface {
 public:
  void post(std::function<void()>) override { posts.fetch_add(1, std::memory_order_relaxed); }
  void log(const std::string&) override {}
  void update_connection_status(bool, int, int) override {}
  void update_sensor_dropdowns() override {}
  void update_live_value(const std::string&, ZamrelSensorKind, double, double) override {}
  void update_live_unit_unknown(const std::string&, ZamrelSensorKind) override {}
  void on_button_press(const std::string&) override {}
  void set_scan_enabled(bool) override {}
  void on_port_lost(const std::string&, const std::string&) override {}
  void on_board_found(const std::string&, const std::string&) override {}

  std::atomic<long> posts{0};
};
