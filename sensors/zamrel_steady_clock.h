#pragma once

#include "sensors/zamrel_clock.h"

// The monotonic clock, the same one that monotonic_seconds() reads, so that
// the window's own readings compare with the link's time stamps.
class ZamrelSteadyClock : public ZamrelClock {
 public:
  double now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;
};

// Seconds on the monotonic clock.
double monotonic_seconds();
