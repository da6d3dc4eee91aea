#pragma once

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sensors/zamrel_clock.h"

// A clock that moves only when somebody sleeps on it, and then at once by
// exactly the time asked. Whole nanoseconds, so that ten thousand polls of
// 10 ms add up to 100 s exactly. Safe to share between threads.
class FakeClock : public ZamrelClock {
 public:
  double now() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<double>(nanoseconds_) * 1e-9;
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    bool arrived = false;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      nanoseconds_ += duration.count();
      arrived = nanoseconds_ >= awaited_;
    }
    // Waking the waiter only when its time has come keeps a thread that
    // sleeps thousands of times from switching threads at every sleep.
    if (arrived) moved_.notify_all();
  }
  // Blocks until another thread's sleeps have carried the clock to `seconds`.
  void wait_until(double seconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    awaited_ = static_cast<std::int64_t>(std::ceil(seconds * 1e9));
    moved_.wait(guard, [&] { return nanoseconds_ >= awaited_; });
    awaited_ = INT64_MAX;
  }

 private:
  std::mutex mutex_;
  std::condition_variable moved_;
  std::int64_t nanoseconds_ = 0;      // guarded by mutex_
  std::int64_t awaited_ = INT64_MAX;  // guarded by mutex_
};
