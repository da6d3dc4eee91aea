/*
 * Queues calls under a mutex and runs them, oldest first, on whichever thread pumps. The lock
 * covers only the queue: logs are counted without it, so count them on the thread that writes
 * them.
 */
#include "support/recording_app.h"

#include <algorithm>

void RecordingApp::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> guard(mutex_);
  queue_.push_back(std::move(fn));
  posted_.notify_all();
}

std::size_t RecordingApp::queued() {
  std::lock_guard<std::mutex> guard(mutex_);
  return queue_.size();
}

void RecordingApp::pump() {
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex free, so the call may itself post; what it posts runs in this same pump.
    fn();
  }
}

bool RecordingApp::pump_until(const std::function<bool()>& done, double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (true) {
    pump();
    if (done()) {
      pump();  // what was posted before the condition came true
      return true;
    }
    std::unique_lock<std::mutex> guard(mutex_);
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Capped at 20 ms because `done` may come true without a post to end the wait.
    posted_.wait_for(guard, std::chrono::milliseconds(20), [this] { return !queue_.empty(); });
  }
  pump();
  return done();
}

void RecordingApp::pump_for(double seconds) {
  pump_until([] { return false; }, seconds);
}

bool RecordingApp::has_log(const std::string& line) const { return count_logs(line) > 0; }

int RecordingApp::count_logs(const std::string& line) const {
  // Only a whole, equal line counts, not a part of one.
  return static_cast<int>(std::count(logs.begin(), logs.end(), line));
}
