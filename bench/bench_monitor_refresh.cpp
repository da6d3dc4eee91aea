// One pass of the Monitor refresh at growing history lengths, offscreen.
//
// BM_RefreshPass: both sensors hold N samples, the window has caught up, and
// 10 new samples arrive per pass (a board at 100 readings a second); a pass
// is the copy under the mutex, the line data, the limits and an immediate
// replot (in the program the replot is queued and coalesced).
// BM_MutexHold: what a pass does while it holds the mutex: copying what is new.
// BM_WindowMemory: the heap the window adds per sample pair once the lines
// and the table hold the whole history.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QMainWindow>
#include <chrono>
#include <clocale>

#include "app/zamrel_app.h"
#include "bench/bench_window_main.h"
#include "views/zamrel_table_model.h"

namespace {

constexpr int kNewPerPass = 10;

struct Window {
  Window() : app(&window) {
    app.is_running = true;
    std::lock_guard<std::mutex> guard(app.serial_manager->lock);
    voltage = std::make_shared<ZamrelSensor>("/dev/null", "B_Voltage", "Voltage", nullptr, "V");
    current = std::make_shared<ZamrelSensor>("/dev/null", "B_Current", "Current", nullptr, "mA");
    app.serial_manager->sensors.set(voltage->uid, voltage);
    app.serial_manager->sensors.set(current->uid, current);
  }
  // As the data thread does: under the mutex, both sensors get samples.
  void add_samples(std::size_t count) {
    std::lock_guard<std::mutex> guard(app.serial_manager->lock);
    for (std::size_t k = 0; k < count; ++k) {
      const double t = 0.01 * static_cast<double>(voltage->data_history.time.size());
      voltage->add_data(t, 3.3 + 0.001 * static_cast<double>(k % 7));
      current->add_data(t + 0.001, 120.0 + 0.1 * static_cast<double>(k % 11));
    }
  }
  QMainWindow window;
  ZamrelApp app;
  SensorPtr voltage, current;
};

// Large blocks are mapped apart from the heap proper; both count.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Times passes with 10 new samples per sensor before each.
void time_passes(benchmark::State& state, Window& w) {
  for (auto _ : state) {
    state.PauseTiming();
    w.add_samples(kNewPerPass);
    state.ResumeTiming();
    w.app._plot_refresh_pass();
    w.app.canvas->replot(QCustomPlot::rpImmediateRefresh);
  }
}

void BM_RefreshPass(benchmark::State& state) {
  Window w;
  w.add_samples(static_cast<std::size_t>(state.range(0)));
  w.app._plot_refresh_pass();  // the first pass copies the whole history
  time_passes(state, w);
}

// The same with the table caught up: every pass also adds its rows to a
// table that already holds the whole history.
void BM_RefreshPassFullTable(benchmark::State& state) {
  Window w;
  w.add_samples(static_cast<std::size_t>(state.range(0)));
  while (w.app.table_model->rowCount() < state.range(0)) w.app._plot_refresh_pass();
  time_passes(state, w);
}

void BM_MutexHold(benchmark::State& state) {
  Window w;
  w.add_samples(static_cast<std::size_t>(state.range(0)));
  ZamrelSeriesFeed voltage_feed, current_feed;
  SeriesChunk v, i;
  {
    std::lock_guard<std::mutex> guard(w.app.serial_manager->lock);
    voltage_feed.copy_new(w.voltage, v);
    current_feed.copy_new(w.current, i);
  }
  for (auto _ : state) {
    state.PauseTiming();
    w.add_samples(kNewPerPass);
    state.ResumeTiming();
    std::lock_guard<std::mutex> guard(w.app.serial_manager->lock);
    voltage_feed.copy_new(w.voltage, v);
    current_feed.copy_new(w.current, i);
    benchmark::DoNotOptimize(v.time.data());
  }
}

void BM_WindowMemory(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  double per_pair = 0;
  for (auto _ : state) {
    Window w;
    w.add_samples(n);
    malloc_trim(0);
    const std::size_t before = heap_in_use();
    // Passes until the table has caught up with every pair of samples.
    while (static_cast<std::size_t>(w.app.table_model->rowCount()) < n) w.app._plot_refresh_pass();
    malloc_trim(0);
    const std::size_t after = heap_in_use();
    per_pair = static_cast<double>(after - before) / static_cast<double>(n);
  }
  state.counters["bytes_per_sample_pair"] = per_pair;
}

}  // namespace

BENCHMARK(BM_RefreshPass)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPassFullTable)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexHold)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowMemory)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
