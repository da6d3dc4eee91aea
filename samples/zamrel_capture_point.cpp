/*
 * Averages the latest samples of a voltage and a current sensor into one point, timed from the
 * start of the run. Only the copying happens under the lock.
 */
#include "samples/zamrel_capture_point.h"

#include "analysis/zamrel_capture.h"

std::optional<ZamrelCapturedPoint> capture_point(ZamrelSerialManager& manager, const SensorPtr& voltage,
                                                 const SensorPtr& current) {
  std::vector<double> voltages, currents;
  std::optional<double> start;
  {
    ZamrelLinkLock guard(manager.lock);
    voltages = last_values(voltage->data_history.value, kCaptureSamples);
    currents = last_values(current->data_history.value, kCaptureSamples);
    start = manager.experiment_start_time;
  }
  if (voltages.size() < kMinCaptureSamples || currents.size() < kMinCaptureSamples) return std::nullopt;
  ZamrelCapturedPoint point;
  point.voltage = mean_of(voltages);
  point.current = mean_of(currents);
  const double now = monotonic_seconds();
  // A start of 100 and a now of 112.5 give 12.5; without a start, now is subtracted from itself.
  point.time = now - start.value_or(now);
  return point;
}
