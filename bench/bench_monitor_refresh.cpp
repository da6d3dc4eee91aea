// The Monitor view's frame at growing history lengths, in a shown window.
//
// BM_Frame: the whole window is shown at its default size; one board's two
// sensors (or four boards' eight) hold N samples each, the table has caught
// up, and 10 new samples per sensor arrive between frames (a board at 100
// readings a second). A frame is what the user
// waits for: the refresh pass (copy under the mutex, line data, table rows,
// limits) and the replot painted into the shown canvas, with the table's
// repaint. The signal is smooth (a slow sine) or noisy (every sample jumps
// across most of the axis, the worst case for the lines and their markers).
// BM_ChargeAxisFrame: the same frame with the horizontal axis each board's
// charge (chosen once the history is there), and the time the choice took.
// BM_LongestPass: the histories grow from nothing to N samples per line in
// passes of 1050 new samples per sensor (10.5 kHz at the window's 10 passes a
// second), each pass followed by its frame painted; reported are the longest
// pass and the longest frame, over the whole growth and past half of it.
// BM_MutexHold: the refresh copy, the pass's one hold of the mutex: the two
// sensors found and each history's block pointers taken, so the window reads
// the samples after the hold.
// BM_WindowMemory: the heap the window adds per sample pair once the lines
// and the table hold the whole history.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "plot/zamrel_pixel_ink.h"
#include "bench/bench_window.h"
#include "bench/bench_window_main.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

constexpr int kNewPerPass = 10;

enum Signal { kSmooth = 0, kNoisy = 1 };

struct Window : BenchWindow {
  explicit Window(Signal signal = kSmooth, int boards = 1) : BenchWindow(boards), signal_(signal) {}
  // As the data thread does: under the mutex, every sensor gets samples,
  // each board's lines a band of their own on the axes.
  void add_samples(std::size_t count) {
    ZamrelLinkSeam link(*app.serial_manager);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (std::size_t b = 0; b < voltages.size(); ++b) {
      const double offset = static_cast<double>(b);
      for (std::size_t k = 0; k < count; ++k) {
        const double n = static_cast<double>(voltages[b]->data_history.time.size());
        const double t = 0.01 * n;
        double v, i;
        if (signal_ == kSmooth) {
          v = 3.3 + 0.5 * offset + 0.2 * std::sin(t / 50.0 + offset);
          i = 120.0 + 30.0 * offset + 10.0 * std::cos(t / 70.0 + offset);
        } else {
          v = 3.3 + 0.5 * offset + 0.2 * unit(rng_);
          i = 120.0 + 30.0 * offset + 10.0 * unit(rng_);
        }
        voltages[b]->add_data(t, v);
        currents[b]->add_data(t + 0.001, i);
      }
    }
  }
  // The pass and the frame it asks for, painted: the queued replot runs and
  // the canvas gets its paint event, as in the running program.
  __attribute__((noinline)) void frame() {
    const int before = paints.count;
    app.view_control()._plot_refresh_pass();
    for (int turn = 0; turn < 10 && paints.count == before; ++turn) QApplication::processEvents();
  }

 private:
  Signal signal_;
  std::mt19937 rng_{7};
};

// Large blocks are mapped apart from the heap proper; both count.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The frame on the horizontal axis `axis`; on a charge axis, chosen once the
// history is there, with the time the choice took (the keys of every line
// made from nothing, and the frame that shows them) as a counter.
void time_frames(benchmark::State& state, ZamrelKeyAxis axis) {
  Window w(static_cast<Signal>(state.range(1)), static_cast<int>(state.range(2)));
  if (!w.show()) {
    state.SkipWithError("the window was not shown at its size");
    return;
  }
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  w.add_samples(n);
  // The pass takes the whole history, the table every pair, as in a long run.
  w.frame();
  if (axis != ZamrelKeyAxis::time) {
    QElapsedTimer chosen;
    chosen.start();
    const int before = w.paints.count;
    w.app.view_control().set_key_axis(axis);
    for (int turn = 0; turn < 10 && w.paints.count == before; ++turn) QApplication::processEvents();
    state.counters["choice_ms"] = static_cast<double>(chosen.nsecsElapsed()) / 1e6;
    if (w.app.view_control().plot().board_lines.front().current->sample_count() + 2 < n) {
      state.SkipWithError("the lines were not drawn on the charge axis");
    }
  }
  // A second frame, so that what the first frame after a fill builds once
  // (the summaries, the click index) is not timed.
  w.add_samples(kNewPerPass);
  w.frame();
  const QRect area = w.app.view_control().canvas()->axisRect()->rect();
  const int paints_before = w.paints.count;
  for (auto _ : state) {
    state.PauseTiming();
    w.add_samples(kNewPerPass);
    state.ResumeTiming();
    w.frame();
  }
  if (w.paints.count - paints_before < state.iterations()) state.SkipWithError("a frame was not painted");
  if (w.app.view_control().plot().board_lines.size() != w.voltages.size()) {
    state.SkipWithError("not every board's lines are drawn");
  }
  state.counters["plot_w"] = area.width();
  state.counters["plot_h"] = area.height();
  state.counters["canvas_w"] = w.app.view_control().canvas()->width();
  state.counters["canvas_h"] = w.app.view_control().canvas()->height();
}

void BM_Frame(benchmark::State& state) { time_frames(state, ZamrelKeyAxis::time); }
// The same frame with the horizontal axis each board's charge.
void BM_ChargeAxisFrame(benchmark::State& state) { time_frames(state, ZamrelKeyAxis::charge); }

void BM_LongestPass(benchmark::State& state) {
  constexpr std::size_t kPerPass = 1050;
  const auto n = static_cast<std::size_t>(state.range(0));
  double longest_pass = 0, longest_frame = 0, longest_pass_late = 0, longest_frame_late = 0, total_ms = 0;
  long frames = 0;
  for (auto _ : state) {
    Window w;
    if (!w.show()) {
      state.SkipWithError("the window was not shown at its size");
      return;
    }
    int unpainted = 0;
    QElapsedTimer t;
    for (std::size_t have = 0; have < n; have += kPerPass) {
      w.add_samples(kPerPass);
      const int before = w.paints.count;
      t.start();
      w.app.view_control()._plot_refresh_pass();
      const double pass_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
      for (int turn = 0; turn < 10 && w.paints.count == before; ++turn) QApplication::processEvents();
      const double frame_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
      unpainted += w.paints.count == before ? 1 : 0;
      longest_pass = std::max(longest_pass, pass_ms);
      longest_frame = std::max(longest_frame, frame_ms);
      if (have >= n / 2) {
        longest_pass_late = std::max(longest_pass_late, pass_ms);
        longest_frame_late = std::max(longest_frame_late, frame_ms);
      }
      total_ms += frame_ms;
      ++frames;
    }
    if (unpainted > 0) state.SkipWithError("a frame was not painted");
    if (static_cast<std::size_t>(w.app.view_control().table_model()->rowCount()) != w.voltage->data_history.time.size()) {
      state.SkipWithError("the table is not up to the newest pair");
    }
  }
  state.counters["longest_pass_ms"] = longest_pass;
  state.counters["longest_frame_ms"] = longest_frame;
  state.counters["longest_pass_2nd_half_ms"] = longest_pass_late;
  state.counters["longest_frame_2nd_half_ms"] = longest_frame_late;
  state.counters["mean_frame_ms"] = frames > 0 ? total_ms / static_cast<double>(frames) : 0.0;
}

// What a frame is made of, each timed alone over the same window: the two
// lines' pixel columns, the frame's first turn, for a time axis that moved
// as a rolling view's does; the replot drawing the canvas's buffers from
// the columns that turn left; and the paint of the shown canvas from them.
void BM_FrameParts(benchmark::State& state) {
  Window w(static_cast<Signal>(state.range(1)));
  if (!w.show()) {
    state.SkipWithError("the window was not shown at its size");
    return;
  }
  w.add_samples(static_cast<std::size_t>(state.range(0)));
  w.frame();
  w.add_samples(kNewPerPass);
  w.frame();
  QCustomPlot* canvas = w.app.view_control().canvas();
  const ZamrelDenseGraph* lines[] = {w.app.view_control().plot().board_lines.front().voltage, w.app.view_control().plot().board_lines.front().current};
  const int part = static_cast<int>(state.range(2));
  QCPAxis* time_axis = canvas->xAxis;
  const QCPRange shown = time_axis->range();
  bool nudged = false;
  for (auto _ : state) {
    if (part == 0) {
      nudged = !nudged;
      time_axis->setRange(shown.lower, shown.upper + (nudged ? shown.size() * 1e-6 : 0.0));
      for (const ZamrelDenseGraph* line : lines) benchmark::DoNotOptimize(line->pixel_columns().size());
    } else if (part == 1) {
      canvas->replot(QCustomPlot::rpQueuedRefresh);
    } else {
      canvas->repaint();
    }
  }
}

// The ink layer of a dense line over the whole plot area: cleared, a bar in
// every column, filled and laid over an image the size of the canvas.
void BM_InkLayer(benchmark::State& state) {
  const QRect area(96, 52, 666, 444);
  QImage canvas(858, 528, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  ZamrelPixelInk ink;
  for (auto _ : state) {
    QPainter painter(&canvas);
    ink.begin(area, 1.0);
    for (int x = 0; x < area.width(); ++x) ink.bar(area.left() + x, 1, area.top() + (x % 7), area.bottom() - (x % 5));
    ink.fill(qRgb(0, 0, 255));
    ink.end(&painter);
  }
}

void BM_MutexHold(benchmark::State& state) {
  Window w;
  w.add_samples(static_cast<std::size_t>(state.range(0)));
  ZamrelHistoryCursor voltage_cursor, current_cursor;
  ZamrelLinkReader reader(*w.app.serial_manager);
  reader.copy_new(voltage_cursor, current_cursor);
  for (auto _ : state) {
    state.PauseTiming();
    w.add_samples(kNewPerPass);
    state.ResumeTiming();
    const ZamrelRefreshCopy fresh = reader.copy_new(voltage_cursor, current_cursor);
    benchmark::DoNotOptimize(fresh.voltage.history.time.size());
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
    while (static_cast<std::size_t>(w.app.view_control().table_model()->rowCount()) < n) w.app.view_control()._plot_refresh_pass();
    w.app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    wait_for_summaries(w.app);
    malloc_trim(0);
    const std::size_t after = heap_in_use();
    per_pair = static_cast<double>(after - before) / static_cast<double>(n);
  }
  state.counters["bytes_per_sample_pair"] = per_pair;
}

}  // namespace

BENCHMARK(BM_Frame)
    ->ArgNames({"samples", "noisy", "boards"})
    ->ArgsProduct({{10000, 100000, 1000000, 4000000, 16000000}, {kSmooth, kNoisy}, {1}})
    ->Unit(benchmark::kMillisecond);
// A month of one board at 25 Hz: 64 million samples a line.
BENCHMARK(BM_Frame)
    ->ArgNames({"samples", "noisy", "boards"})
    ->ArgsProduct({{64000000}, {kSmooth, kNoisy}, {1}})
    ->Unit(benchmark::kMillisecond);
// Four boards, eight lines.
BENCHMARK(BM_Frame)
    ->ArgNames({"samples", "noisy", "boards"})
    ->ArgsProduct({{1000000, 4000000}, {kSmooth, kNoisy}, {4}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChargeAxisFrame)
    ->ArgNames({"samples", "noisy", "boards"})
    ->ArgsProduct({{1000000, 4000000}, {kSmooth, kNoisy}, {1, 4}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameParts)
    ->ArgNames({"samples", "noisy", "part"})
    ->ArgsProduct({{1000000, 16000000}, {kNoisy}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InkLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestPass)->Arg(16000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexHold)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000)->Arg(16000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowMemory)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
