#include "recorder/zamrel_headless_app.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "sensors/zamrel_visible_text.h"

void ZamrelHeadlessApp::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> guard(mutex_);
  queue_.push_back(std::move(fn));
  posted_.notify_one();
}

void ZamrelHeadlessApp::log(const std::string& message) {
  if (quiet) return;
  if (before_log) before_log();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  // A line may carry a board's text, a file name or a broker's words: none
  // of it may move the cursor or start a line of its own.
  std::fprintf(stderr, "[%s] %s\n", stamp, visible_text(message).c_str());
}

void ZamrelHeadlessApp::set_scan_enabled(bool enabled) {
  if (enabled) scan_done_ = true;
}

void ZamrelHeadlessApp::pump(double wait_s) {
  std::deque<std::function<void()>> ready;
  {
    std::unique_lock<std::mutex> guard(mutex_);
    posted_.wait_for(guard, std::chrono::duration<double>(wait_s), [&] { return !queue_.empty(); });
    ready.swap(queue_);
  }
  // Run without the mutex, so a call may itself post(); what it posts waits for the next pump().
  for (auto& fn : ready) fn();
}
