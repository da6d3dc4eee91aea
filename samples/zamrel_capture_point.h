#pragma once

#include <optional>

#include "sensors/zamrel_serial_manager.h"

// One point of a button press in Button mode.
struct ZamrelCapturedPoint {
  double voltage = 0;  // mean of the latest voltage samples
  double current = 0;  // mean of the latest current samples
  double time = 0;     // seconds since the start of the run; 0 without a run
};

// Copies the latest kCaptureSamples values of both histories and the run's
// start in one short hold of the manager's lock, and averages them after it.
// Empty when either history has fewer than kMinCaptureSamples. The caller
// does not hold the lock; both sensors must be given.
std::optional<ZamrelCapturedPoint> capture_point(ZamrelSerialManager& manager, const SensorPtr& voltage,
                                                 const SensorPtr& current) EXCLUDES(manager.lock);
