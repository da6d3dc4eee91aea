#pragma once

#include <optional>
#include <vector>

// One point of a button press in Button mode.
struct ZamrelCapturedPoint {
  double voltage = 0;  // mean of the latest voltage samples
  double current = 0;  // mean of the latest current samples
  double time = 0;     // seconds since the start of the run; 0 without a run
};

// The point of a press from what a hold copied: the latest values of both
// histories (at most kCaptureSamples each) and the run's start, with `now`
// on the same clock. Empty when either has fewer than kMinCaptureSamples.
std::optional<ZamrelCapturedPoint> average_capture(const std::vector<double>& voltages,
                                                   const std::vector<double>& currents, std::optional<double> start,
                                                   double now);
