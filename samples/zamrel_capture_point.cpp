/*
 * Reduces the samples copied in a hold to one averaged point, or to nothing when either series is
 * too short.
 */
#include "samples/zamrel_capture_point.h"

#include "analysis/zamrel_capture.h"

std::optional<ZamrelCapturedPoint> average_capture(const std::vector<double>& voltages,
                                                   const std::vector<double>& currents, std::optional<double> start,
                                                   double now) {
  if (voltages.size() < kMinCaptureSamples || currents.size() < kMinCaptureSamples) return std::nullopt;
  ZamrelCapturedPoint point;
  point.voltage = mean_of(voltages);
  point.current = mean_of(currents);
  // Without a start, now is subtracted from itself and gives 0.
  point.time = now - start.value_or(now);
  return point;
}
