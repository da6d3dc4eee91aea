#pragma once

// What the end-to-end programs (soak, long run, stuck button) share: the
// clock, the process's resident memory, and the event loop run until a
// condition holds, as the window's own loop would run it.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

inline double epoch_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline double resident_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// False when `done` did not hold within `timeout_ms`. The loop sleeps until
// an event comes, as the window's own does (a loop that polls keeps the
// thread busy, and the scheduler then treats it as a batch job), and looks
// at `done` every few milliseconds.
inline bool run_events_until(const std::function<bool()>& done, int timeout_ms) {
  if (done()) return true;
  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QTimer check;
  bool held = false;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) {
      held = true;
      loop.quit();
    } else if (timer.elapsed() > timeout_ms) {
      loop.quit();
    }
  });
  check.start(5);
  loop.exec();
  return held;
}

inline void run_events_for(int ms) {
  run_events_until([] { return false; }, ms);
}

inline std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}
