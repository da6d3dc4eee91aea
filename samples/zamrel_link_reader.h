#pragma once

#include <optional>

#include "samples/zamrel_capture_point.h"
#include "samples/zamrel_history_cursor.h"
#include "samples/zamrel_refresh_copy.h"
#include "sensors/zamrel_serial_manager.h"

// A read view of the sensor link for the views: the first sensor of each
// type and the copies out of their histories, each taking the manager's
// mutex itself. Nothing here starts, stops or commands a board. The caller
// does not hold the mutex.
class ZamrelLinkReader {
 public:
  explicit ZamrelLinkReader(ZamrelSerialManager& manager) : manager_(manager) {}

  SensorPtr voltage_sensor() { return manager_.get_voltage_sensor(); }
  SensorPtr current_sensor() { return manager_.get_current_sensor(); }
  // What the two histories gained since the cursors' last pass.
  ZamrelRefreshCopy copy_new(ZamrelHistoryCursor& voltage, ZamrelHistoryCursor& current) {
    return copy_new_samples(manager_, voltage, current);
  }
  // The averaged point of a button press; empty with too few samples.
  std::optional<ZamrelCapturedPoint> capture(const SensorPtr& voltage, const SensorPtr& current) {
    return capture_point(manager_, voltage, current);
  }

 private:
  ZamrelSerialManager& manager_;
};
