#pragma once

#include <chrono>

// The time the sensor link reads and waits on: discovery's attempts and
// polls, the data thread's passes and its time stamps. The application runs
// on ZamrelSteadyClock; a test can put a clock of its own in its place, so
// that ten seconds of discovery pass in no time.
class ZamrelClock {
 public:
  virtual ~ZamrelClock() = default;
  // Seconds on a clock that never goes back.
  virtual double now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};
