#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

// The time a simulated board keeps: when its readings, button presses and
// vanishing fall due. Whatever this clock says, the board's thread serves its
// terminal in real time; a test puts a clock of its own here to decide
// exactly how much of the board's time has passed, so that a count of
// readings does not depend on how busy the machine is.
class ZamrelSimClock {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~ZamrelSimClock() = default;
  virtual Clock::time_point now() = 0;
  // Asked by the board's thread when it has done all that was due and waits
  // for `due`, the next thing to do (none when nothing is planned). Returns
  // how long it may block on its terminal before it reads the clock again.
  virtual Clock::duration real_wait_until(std::optional<Clock::time_point> due) = 0;
};

// The board's time is the machine's: what the demo and the simulator program
// run on.
class ZamrelSteadySimClock : public ZamrelSimClock {
 public:
  Clock::time_point now() override { return Clock::now(); }
  Clock::duration real_wait_until(std::optional<Clock::time_point> due) override {
    if (!due) return Clock::duration::max();
    return std::max(Clock::duration::zero(), *due - Clock::now());
  }
};
