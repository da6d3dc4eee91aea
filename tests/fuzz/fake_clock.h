#pragma once

#include <chrono>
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
    {
      std::lock_guard<std::mutex> guard(mutex_);
      nanoseconds_ += duration.count();
    }
    moved_.notify_all();
  }
  // Blocks until another thread's sleeps have carried the clock to `seconds`.
  void wait_until(double seconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    moved_.wait(guard, [&] { return static_cast<double>(nanoseconds_) * 1e-9 >= seconds; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable moved_;
  std::int64_t nanoseconds_ = 0;  // guarded by mutex_
};
