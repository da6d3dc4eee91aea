// What timing a posted call costs: the post's clock reading, and on the UI
// thread the second reading and the record. BM_PostRoundTrip is the whole
// hand-over through ZamrelApp::post and a real event loop, for scale.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include "app/zamrel_app.h"
#include "app/zamrel_post_waits.h"
#include "bench/bench_window_main.h"

namespace {

void BM_TimeAndRecord(benchmark::State& state) {
  ZamrelPostWaits waits;
  for (auto _ : state) {
    const auto posted = ZamrelPostWaits::Clock::now();
    waits.record(ZamrelPostWaits::Clock::now() - posted);
  }
  benchmark::DoNotOptimize(waits.count());
}

void BM_PostRoundTrip(benchmark::State& state) {
  QMainWindow window;
  ZamrelApp app(&window);
  long ran = 0;
  for (auto _ : state) {
    app.post([&ran] { ++ran; });
    QCoreApplication::processEvents();
  }
  if (ran != static_cast<long>(state.iterations())) state.SkipWithError("a posted call did not run");
}

}  // namespace

BENCHMARK(BM_TimeAndRecord);
BENCHMARK(BM_PostRoundTrip);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
