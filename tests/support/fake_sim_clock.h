#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "sim/zamrel_sim_clock.h"

// A simulated board's time, which runs only as far as the test lets it: up
// to the hold it jumps straight to whatever the board waits for, so that
// every reading and press falls exactly on its time however slowly the
// board's thread runs; at the hold the board stands still, serving its
// terminal, until the test moves the hold on. It starts at 0 held there.
// For one board.
class FakeSimClock : public ZamrelSimClock {
 public:
  Clock::time_point now() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
  }

  Clock::duration real_wait_until(std::optional<Clock::time_point> due) override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (due && *due <= hold_) {
      now_ = std::max(now_, *due);
      return Clock::duration::zero();
    }
    now_ = std::max(now_, hold_);
    if (!resting_) {
      resting_ = true;
      rested_.notify_all();
    }
    // The hold moves without waking the board; it looks again this soon.
    return std::chrono::milliseconds(1);
  }

  // Lets the board's time run to `seconds` and returns once the board has
  // done everything that falls due by then, the things due exactly at it
  // included; false when the board has not got there within ten seconds.
  bool run_to(double seconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    hold_ = at(seconds);
    return rest(guard);
  }

  // Lets the board's time run to `seconds` without waiting for it to get
  // there: for a board that ends on the way, as one that vanishes.
  void hold_at(double seconds) {
    std::lock_guard<std::mutex> guard(mutex_);
    hold_ = at(seconds);
  }

  // Puts the board's time at `seconds` at once, as a machine that gave the
  // board's thread no processor for that long: what fell due meanwhile is
  // late. Returns once the board has caught up, as run_to() does.
  bool stall_to(double seconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    hold_ = at(seconds);
    now_ = std::max(now_, hold_);
    return rest(guard);
  }

 private:
  static Clock::time_point at(double seconds) {
    return Clock::time_point(std::chrono::round<Clock::duration>(std::chrono::duration<double>(seconds)));
  }

  bool rest(std::unique_lock<std::mutex>& guard) {
    resting_ = false;
    return rested_.wait_for(guard, std::chrono::seconds(10), [&] { return resting_; });
  }

  std::mutex mutex_;
  std::condition_variable rested_;
  Clock::time_point now_{};   // guarded by mutex_
  Clock::time_point hold_{};  // guarded by mutex_
  bool resting_ = false;      // guarded by mutex_
};
