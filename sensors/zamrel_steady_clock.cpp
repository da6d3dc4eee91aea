/*
 * Serves time stamps and real sleeps from the standard library's steady clock.
 */
#include "sensors/zamrel_steady_clock.h"

#include <thread>

double monotonic_seconds() {
  using namespace std::chrono;
  // The double count keeps fractions: 1500 ms gives 1.5.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double ZamrelSteadyClock::now() { return monotonic_seconds(); }

void ZamrelSteadyClock::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }
