#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Looks at `done` every few milliseconds until it holds or `timeout_s`
// passes; returns done(). For a test thread that waits on another thread or
// a child program and has no event loop to run meanwhile.
inline bool poll_until(const std::function<bool()>& done, double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
