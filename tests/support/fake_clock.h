#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sensors/zamrel_clock.h"

// A clock that moves only when somebody sleeps on it, and then at once by
// exactly the time asked. Whole nanoseconds, so that ten thousand polls of
// 10 ms add up to 100 s exactly. Safe to share between threads. A hold
// stops the sleepers at a time, so that a test can look at what they did
// up to it while they stand still.
class FakeClock : public ZamrelClock {
 public:
  double now() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<double>(nanoseconds_) * 1e-9;
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::unique_lock<std::mutex> guard(mutex_);
    const std::int64_t target = nanoseconds_ + duration.count();
    if (target > hold_) {
      // The clock goes as far as the hold, and the sleeper waits there until
      // the hold moves past the end of its sleep.
      nanoseconds_ = std::max(nanoseconds_, hold_);
      moved_.notify_all();
      released_.wait(guard, [&] { return target <= hold_; });
    }
    nanoseconds_ = std::max(nanoseconds_, target);
    const bool arrived = nanoseconds_ >= awaited_;
    guard.unlock();
    // Waking the waiter only when its time has come keeps a thread that
    // sleeps thousands of times from switching threads at every sleep.
    if (arrived) moved_.notify_all();
  }
  // Blocks until another thread's sleeps have carried the clock to `seconds`.
  void wait_until(double seconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    awaited_ = to_nanoseconds(seconds);
    moved_.wait(guard, [&] { return nanoseconds_ >= awaited_; });
    awaited_ = INT64_MAX;
  }
  // From now on no sleep carries the clock past `seconds`; a later hold or
  // release() lets the sleepers on.
  void hold_at(double seconds) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      hold_ = to_nanoseconds(seconds);
    }
    released_.notify_all();
  }
  void release() { hold_at(9e9); }

 private:
  static std::int64_t to_nanoseconds(double seconds) { return static_cast<std::int64_t>(std::ceil(seconds * 1e9)); }

  std::mutex mutex_;
  std::condition_variable moved_;
  std::condition_variable released_;
  std::int64_t nanoseconds_ = 0;      // guarded by mutex_
  std::int64_t awaited_ = INT64_MAX;  // guarded by mutex_
  std::int64_t hold_ = INT64_MAX;     // guarded by mutex_
};
