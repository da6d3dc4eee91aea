// A stretch marked on the Monitor graph, in a shown window of the default size.
//
// BM_StretchMark: both lines hold N samples at 100 Hz with a board's noise;
// each iteration is a Shift drag across the axes from a random start to a
// random end at least a third of the axis away, sent to the canvas as the
// user's press, move and release. It is what the user waits for: the
// summary of the samples inside (count, mean, extremes, spread of both
// lines, charge, energy with its nearest-time pairing), the five log lines,
// the band and the corner table, then the queued replot and its paint event.
// BM_StretchWhole: the same over the whole run, every sample inside.
// BM_FiguresOnly: the figures alone over the whole run, read from the
// summaries the lines keep (what the window's stretch reads), without the
// window's drawing. BM_WalkOnly: the same figures by the plain walk over
// every sample, read in place from the window's readings of the histories.
// BM_SummaryFromNothing: a line's summary built from nothing over its whole
// history (the voltage line's, then the current's with its integrals), as a
// line made anew by a re-layout builds it at its first frame; its counters
// are the anonymous memory the summaries take, and then the lines' point
// indexes, in bytes a sample of a line. "fine" 1 keeps the finest detail of
// every sample, as the tree before did; 0 only of the newest samples.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>

#include "analysis/zamrel_stretch.h"
#include "analysis/zamrel_summarised_line.h"
#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "app/zamrel_run_control.h"
#include "bench/bench_window.h"
#include "bench/bench_window_main.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_graph_index.h"

namespace {

struct Window : BenchWindow {
  // Shown at its size, filled with `n` samples a line and drawn once; the
  // run stopped, as a user reads it after the run or between two passes.
  bool prepare(std::size_t n) {
    window.resize(1200, 800);
    if (!show()) return false;
    {
      ZamrelLinkSeam link(*app.serial_manager);
      std::mt19937 rng(21);
      std::normal_distribution<double> noise(0.0, 1.0);
      for (std::size_t k = 0; k < n; ++k) {
        const double t = 0.01 * static_cast<double>(k);
        voltage->add_data(t, 3.3 + 0.004 * noise(rng));
        current->add_data(t + 0.004, 120.0 + 1.5 * noise(rng));
      }
    }
    app.view_control()._plot_refresh_pass();
    wait_for_summaries(app);
    app.run_control().pretend_running(false);
    QApplication::processEvents();
    app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    app.view_control().canvas()->repaint();
    return app.view_control().plot().board_lines.front().voltage->dataCount() == static_cast<int>(n) &&
           app.view_control().plot().board_lines.front().current->dataCount() == static_cast<int>(n);
  }

  void mouse(QEvent::Type type, QPointF at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, app.view_control().canvas()->mapToGlobal(at), button, held, Qt::ShiftModifier);
    QApplication::sendEvent(app.view_control().canvas(), &event);
  }

  // A Shift drag from pixel column `from` to `to`, halfway up the axes, and
  // the event loop run until its replot has been painted.
  __attribute__((noinline)) void drag(double from, double to) {
    const double y = app.view_control().canvas()->axisRect()->rect().center().y();
    const int before = paints.count;
    mouse(QEvent::MouseButtonPress, {from, y});
    mouse(QEvent::MouseMove, {(from + to) / 2, y});
    mouse(QEvent::MouseButtonRelease, {to, y});
    for (int turn = 0; turn < 10 && paints.count == before; ++turn) QApplication::processEvents();
  }

};

std::unique_ptr<Window> window_for(benchmark::State& state) {
  auto w = std::make_unique<Window>();
  if (!w->prepare(static_cast<std::size_t>(state.range(0)))) {
    state.SkipWithError("window not shown at its size, or lines not filled");
    return nullptr;
  }
  const QRect area = w->app.view_control().canvas()->axisRect()->rect();
  state.counters["plot_w"] = area.width();
  state.counters["plot_h"] = area.height();
  return w;
}

// Fails the run unless every drag marked a stretch and was painted.
void check(benchmark::State& state, const Window& w, int paints_before, long marked) {
  if (marked != static_cast<long>(state.iterations()) ||
      w.paints.count - paints_before < static_cast<int>(state.iterations())) {
    state.SkipWithError("a drag marked no stretch or was not painted");
  }
}

void BM_StretchMark(benchmark::State& state) {
  const auto w = window_for(state);
  if (!w) return;
  const QRect area = w->app.view_control().canvas()->axisRect()->rect();
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> column(area.left() + 2, area.right() - 2);
  const int paints_before = w->paints.count;
  long marked = 0, samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    double from = column(rng), to = column(rng);
    while (std::abs(to - from) < area.width() / 3.0) to = column(rng);
    state.ResumeTiming();
    w->drag(from, to);
    if (w->app.view_control().stretch_view().summary() && w->app.view_control().stretch_view().summary()->voltage) {
      ++marked;
      samples += static_cast<long>(w->app.view_control().stretch_view().summary()->voltage->count);
    }
  }
  check(state, *w, paints_before, marked);
  state.counters["samples_inside"] = static_cast<double>(samples) / static_cast<double>(state.iterations());
}

void BM_StretchWhole(benchmark::State& state) {
  const auto w = window_for(state);
  if (!w) return;
  const QRect area = w->app.view_control().canvas()->axisRect()->rect();
  const int paints_before = w->paints.count;
  long marked = 0;
  for (auto _ : state) {
    w->drag(area.left() + 1, area.right() - 1);
    const auto& summary = w->app.view_control().stretch_view().summary();
    marked += summary && summary->voltage && summary->voltage->count == static_cast<std::size_t>(state.range(0));
  }
  check(state, *w, paints_before, marked);
}

void BM_FiguresOnly(benchmark::State& state) {
  const auto w = window_for(state);
  if (!w) return;
  const ZamrelBoardFeeds& board = w->app.view_control().monitor_view().all_feeds().begin()->second;
  const auto voltage = board.voltage.data(), current = board.current.data();
  const ZamrelBoardLines& lines = w->app.view_control().plot().board_lines.front();
  bool summarised = true;
  for (auto _ : state) {
    const ZamrelSummarisedLine v = ZamrelDenseGraph::summarised(lines.voltage, voltage);
    const ZamrelSummarisedLine i = ZamrelDenseGraph::summarised(lines.current, current);
    summarised = summarised && v.summary && i.summary && i.summary->pairs_with(voltage);
    const ZamrelStretchSummary s = summarize_stretch_from_summaries(v, i, -1.0, 1e9);
    benchmark::DoNotOptimize(s.energy);
  }
  if (!summarised) state.SkipWithError("the lines kept no summary of the window's readings");
}

void BM_WalkOnly(benchmark::State& state) {
  const auto w = window_for(state);
  if (!w) return;
  const ZamrelBoardFeeds& board = w->app.view_control().monitor_view().all_feeds().begin()->second;
  const ZamrelHistorySamples voltage(*board.voltage.data());
  const ZamrelHistorySamples current(*board.current.data());
  for (auto _ : state) {
    const ZamrelStretchSummary s = summarize_stretch(voltage, current, -1.0, 1e9);
    benchmark::DoNotOptimize(s.energy);
  }
}

// RssAnon of /proc/self/status, in bytes.
double anonymous_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) * 1024.0;
  }
  return 0;
}

// Two lines made anew on the window's axes for its readings, as a re-layout
// makes them, and their summaries built at their first frame.
struct NewLines {
  NewLines(QCustomPlot* canvas, const ZamrelDenseGraph::Samples& v, const ZamrelDenseGraph::Samples& i, bool fine)
      : canvas(canvas), voltage(new ZamrelDenseGraph(canvas->xAxis, canvas->yAxis)),
        current(new ZamrelDenseGraph(canvas->xAxis, canvas->yAxis2)) {
    ZamrelDenseGraph::pair_current(current, voltage);
    if (fine) {
      for (ZamrelDenseGraph* line : {voltage, current}) line->keep_fine(std::numeric_limits<std::size_t>::max());
    }
    voltage->set_samples(v);
    current->set_samples(i);
  }
  ~NewLines() {
    canvas->removeGraph(voltage);
    canvas->removeGraph(current);
  }
  bool summarise() const {
    return voltage->value_extent({-1, 1e9}).has_value() && current->value_extent({-1, 1e9}).has_value();
  }
  QCustomPlot* canvas;
  ZamrelDenseGraph* voltage;
  ZamrelDenseGraph* current;
};

void BM_SummaryFromNothing(benchmark::State& state) {
  const auto w = window_for(state);
  if (!w) return;
  QCustomPlot* canvas = w->app.view_control().canvas();
  const ZamrelBoardFeeds& board = w->app.view_control().monitor_view().all_feeds().begin()->second;
  const auto voltage = board.voltage.data(), current = board.current.data();
  const bool fine = state.range(1) != 0;
  {
    // Freed memory goes back first, so that the summaries' memory shows as new.
    malloc_trim(0);
    const double samples = 2.0 * static_cast<double>(state.range(0));
    const double before = anonymous_bytes();
    const NewLines lines(canvas, voltage, current, fine);
    if (!lines.summarise()) state.SkipWithError("the new lines summarised nothing");
    const double summarised = anonymous_bytes();
    ZamrelGraphIndex indexes[2];
    for (ZamrelGraphIndex& index : indexes) {
      if (fine) index.keep_leaves(std::numeric_limits<std::size_t>::max());
    }
    if (indexes[0].update(lines.voltage).size() + indexes[1].update(lines.current).size() != 2 * state.range(0)) {
      state.SkipWithError("the new lines' indexes summarised not every point");
    }
    const double indexed = anonymous_bytes();
    state.counters["B_per_sample_a_line"] = (summarised - before) / samples;
    state.counters["index_B_per_sample_a_line"] = (indexed - summarised) / samples;
    state.counters["both_B_per_sample_a_line"] = (indexed - before) / samples;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto lines = std::make_unique<NewLines>(canvas, voltage, current, fine);
    state.ResumeTiming();
    benchmark::DoNotOptimize(lines->summarise());
    state.PauseTiming();
    lines.reset();
    state.ResumeTiming();
  }
}

}  // namespace

// The figures of 16 and 64 million samples a line (a week at 25 Hz and a
// month) hold two lines of 0.5 and 2 GB; the machine needs room for them.
BENCHMARK(BM_StretchMark)->Arg(4000000)->Arg(16000000)->Arg(64000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchWhole)->Arg(4000000)->Arg(16000000)->Arg(64000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresOnly)->Arg(4000000)->Arg(16000000)->Arg(64000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkOnly)->Arg(4000000)->Arg(64000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryFromNothing)
    ->ArgNames({"samples", "fine"})
    ->ArgsProduct({{4000000, 64000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
