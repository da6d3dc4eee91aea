// What the data thread does with the manager's mutex held while the
// histories grow: appending one pass's samples to a Voltage and a Current
// sensor, pass after pass, until each history holds 32 million samples.
//
// BM_AppendHold: each pass appends 105 samples to each sensor (two boards'
// worth at 10.5 kHz is 105 a 10 ms pass per sensor), timed from taking the
// mutex to releasing it. Reported are the longest hold, the 99.9th
// percentile, and the longest hold once the histories passed 16 million.
// The second argument is the layout: 0 the histories as they are (fixed
// blocks, with the spare blocks the data thread makes ready between passes
// and hands over under the mutex), 1 contiguous vectors that double, the
// layout before the blocks, for comparison on the same machine. On a shared machine a hold can be
// preempted: the longest hold in the thread's own CPU time is reported too,
// the work the hold did, apart from the time the thread was off its core.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "sensors/zamrel_mutex.h"
#include "sensors/zamrel_sensor.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPerPass = 105;

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct VectorHistory {
  std::vector<double> time, value;
  void add(double t, double v) {
    time.push_back(t);
    value.push_back(v);
  }
};

void BM_AppendHold(benchmark::State& state) {
  const auto total = static_cast<std::size_t>(state.range(0));
  const bool vectors = state.range(1) == 1;
  double longest = 0, longest_past_half = 0, p999 = 0, longest_cpu = 0;
  for (auto _ : state) {
    ZamrelLinkMutex lock;
    auto voltage = std::make_shared<ZamrelSensor>("/dev/null", "B_Voltage", ZamrelSensorKind::voltage, nullptr, "V");
    auto current = std::make_shared<ZamrelSensor>("/dev/null", "B_Current", ZamrelSensorKind::current, nullptr, "mA");
    VectorHistory v_vec, i_vec;
    std::vector<float> holds;
    holds.reserve(total / kPerPass + 1);
    longest = longest_past_half = longest_cpu = 0;
    std::vector<DataHistory::Spare> spares;
    std::size_t wanted = 0;
    for (std::size_t n = 0; n < total; n += kPerPass) {
      while (spares.size() < wanted) spares.push_back(ZamrelBlockList<double>::make_spare());
      const Clock::time_point from = Clock::now();
      const double cpu_from = thread_cpu_ms();
      {
        ZamrelLinkLock guard(lock);
        if (!vectors) {
          voltage->data_history.take_spares(spares);
          current->data_history.take_spares(spares);
        }
        for (std::size_t k = 0; k < kPerPass; ++k) {
          const double t = 1e-4 * static_cast<double>(n + k);
          if (vectors) {
            v_vec.add(t, 3.3);
            i_vec.add(t, 120.0);
          } else {
            voltage->add_data(t, 3.3);
            current->add_data(t, 120.0);
          }
        }
        if (!vectors) wanted = voltage->data_history.spares_wanted() + current->data_history.spares_wanted();
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - from).count();
      longest_cpu = std::max(longest_cpu, thread_cpu_ms() - cpu_from);
      holds.push_back(static_cast<float>(ms));
      longest = std::max(longest, ms);
      if (n >= total / 2) longest_past_half = std::max(longest_past_half, ms);
    }
    std::sort(holds.begin(), holds.end());
    p999 = holds[static_cast<std::size_t>(0.999 * static_cast<double>(holds.size() - 1))];
    benchmark::DoNotOptimize(voltage->data_history.time.size() + v_vec.time.size());
  }
  state.counters["longest_hold_ms"] = longest;
  state.counters["p999_hold_ms"] = p999;
  state.counters["longest_past_half_ms"] = longest_past_half;
  state.counters["longest_hold_cpu_ms"] = longest_cpu;
}

}  // namespace

BENCHMARK(BM_AppendHold)
    ->ArgNames({"samples", "vectors"})
    ->Args({32000000, 0})
    ->Args({32000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
