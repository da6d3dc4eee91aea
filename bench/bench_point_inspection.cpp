// A click on the Monitor graph: the hit test over every line (one board's
// two, or four boards' eight), the markers, the box and the table row, in a
// shown window of the program's size.
//
// BM_Click: the release handler, as the user's click runs it; the point
// indexes are current, as the replot before the click leaves them.
// BM_ChargeAxisClick: the same with the horizontal axis each board's charge.
// BM_ClickPainted: the same, then the canvas redrawn and painted.
// BM_PaintedOnly: the canvas redrawn and painted without a click, the frame
// that the click's own cost adds to.
// BM_PlainScan: the hit test scanning every point, for comparison.
// BM_IndexCatchUp: building a line's point index from nothing, which a
// click would pay if no replot had kept it current.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <random>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "bench/bench_window.h"
#include "bench/bench_window_main.h"
#include "analysis/zamrel_hit_test.h"

namespace {

// Two lines a board, `boards` boards, of `n` samples each at 25 Hz, with a
// board's noise; each board's lines a band of their own.
struct Window : BenchWindow {
  explicit Window(std::size_t n, int boards = 1, ZamrelKeyAxis axis = ZamrelKeyAxis::time) : BenchWindow(boards) {
    window.resize(1200, 800);
    window.show();
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    {
      ZamrelLinkSeam link(*app.serial_manager);
      for (std::size_t b = 0; b < voltages.size(); ++b) {
        const double offset = static_cast<double>(b);
        for (std::size_t k = 0; k < n; ++k) {
          const double t = 0.04 * static_cast<double>(k);
          voltages[b]->add_data(t, 3.3 + 0.05 * offset + 0.004 * noise(rng));
          currents[b]->add_data(t + 0.001, 120.0 + 20.0 * offset + 1.5 * noise(rng));
        }
      }
    }
    app.view_control()._plot_refresh_pass();
    app.view_control().set_key_axis(axis);
    wait_for_summaries(app);
    QCoreApplication::processEvents();
    app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    app.view_control().canvas()->repaint();
  }
  // Skips the benchmark unless the lines are drawn at their size on screen.
  bool ready(benchmark::State& state, std::size_t n) {
    bool filled = app.view_control().plot().board_lines.size() == voltages.size();
    for (const ZamrelDenseGraph* line : lines()) filled &= line && line->dataCount() == static_cast<int>(n);
    if (!app.view_control().canvas()->isVisible() || app.view_control().canvas()->width() < 700 ||
        app.view_control().canvas()->axisRect()->width() < 500 || !filled) {
      state.SkipWithError("window not shown at its size, or lines not filled");
      return false;
    }
    return true;
  }
  // Every board's voltage and current line.
  std::vector<const ZamrelDenseGraph*> lines() const {
    std::vector<const ZamrelDenseGraph*> out;
    for (const ZamrelBoardLines& board : app.view_control().plot().board_lines) {
      out.push_back(board.voltage.data());
      out.push_back(board.current.data());
    }
    return out;
  }
  // A click a few pixels from a random sample of any line.
  QPointF next_click(std::mt19937& rng) {
    const std::vector<const ZamrelDenseGraph*> all = lines();
    std::uniform_int_distribution<int> sample(0, all.front()->dataCount() - 1);
    std::uniform_real_distribution<double> offset(-20, 20);
    const ZamrelDenseGraph* line = all[rng() % all.size()];
    const QCPGraphData point = line->sample(static_cast<std::size_t>(sample(rng)));
    return {line->keyAxis()->coordToPixel(point.key) + offset(rng),
            line->valueAxis()->coordToPixel(point.value) + offset(rng)};
  }
  void click(const QPointF& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, app.view_control().canvas()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, app.view_control().canvas()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(app.view_control().canvas(), &press);
    QApplication::sendEvent(app.view_control().canvas(), &release);
  }
  std::vector<ZamrelHitCandidate> plain_candidates() const {
    std::vector<ZamrelHitCandidate> out;
    for (const ZamrelDenseGraph* line : lines()) {
      out.push_back({line_points(line), axis_map(line->keyAxis()), axis_map(line->valueAxis())});
    }
    return out;
  }
};

// Times `act(window, position)` at clicks a few pixels from random samples
// of a window with two lines of state.range(0) samples each.
template <typename Act>
void time_clicks(benchmark::State& state, Act act, ZamrelKeyAxis axis = ZamrelKeyAxis::time) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Window w(n, static_cast<int>(state.range(1)), axis);
  if (!w.ready(state, n)) return;
  std::mt19937 rng(1);
  for (auto _ : state) {
    state.PauseTiming();
    const QPointF at = w.next_click(rng);
    state.ResumeTiming();
    act(w, at);
  }
}

void BM_Click(benchmark::State& state) {
  long selected = 0;
  time_clicks(state, [&](Window& w, const QPointF& at) {
    w.click(at);
    selected += w.app.view_control().point_inspection().selected_point_marker() ? 1 : 0;
  });
  state.counters["selected_share"] = static_cast<double>(selected) / static_cast<double>(state.iterations());
}

// The same click with the horizontal axis each board's charge.
void BM_ChargeAxisClick(benchmark::State& state) {
  long selected = 0;
  time_clicks(
      state,
      [&](Window& w, const QPointF& at) {
        w.click(at);
        selected += w.app.view_control().point_inspection().selected_point_marker() ? 1 : 0;
      },
      ZamrelKeyAxis::charge);
  state.counters["selected_share"] = static_cast<double>(selected) / static_cast<double>(state.iterations());
}

void BM_ClickPainted(benchmark::State& state) {
  time_clicks(state, [](Window& w, const QPointF& at) {
    w.click(at);
    w.app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    w.app.view_control().canvas()->repaint();
  });
}

void BM_PaintedOnly(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Window w(n, static_cast<int>(state.range(1)));
  if (!w.ready(state, n)) return;
  for (auto _ : state) {
    w.app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    w.app.view_control().canvas()->repaint();
  }
}

void BM_PlainScan(benchmark::State& state) {
  time_clicks(state, [](Window& w, const QPointF& at) {
    benchmark::DoNotOptimize(nearest_point_scan(w.plain_candidates(), at.x(), at.y(), 50.0));
  });
}

void BM_IndexCatchUp(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Window w(n, static_cast<int>(state.range(1)));
  if (!w.ready(state, n)) return;
  for (auto _ : state) {
    ZamrelGraphIndex index;
    benchmark::DoNotOptimize(index.update(w.app.view_control().plot().board_lines.front().voltage).size());
  }
}

}  // namespace

// Samples a line, boards (two lines each): one board up to 16 million, and
// four boards' eight lines at 4 million beside one board's two.
#define ZAMREL_CLICK_SIZES ->ArgNames({"samples", "boards"})->Args({1000000, 1})->Args({4000000, 1})->Args({16000000, 1})->Args({4000000, 4})
BENCHMARK(BM_Click) ZAMREL_CLICK_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChargeAxisClick)->ArgNames({"samples", "boards"})->Args({1000000, 1})->Args({4000000, 1})->Args({4000000, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickPainted) ZAMREL_CLICK_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedOnly) ZAMREL_CLICK_SIZES->Unit(benchmark::kMillisecond);
// A month of one board at 25 Hz: 64 million samples a line, 2 GB of histories.
BENCHMARK(BM_Click)->ArgNames({"samples", "boards"})->Args({64000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickPainted)->ArgNames({"samples", "boards"})->Args({64000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintedOnly)->ArgNames({"samples", "boards"})->Args({64000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan) ZAMREL_CLICK_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexCatchUp)->ArgNames({"samples", "boards"})->Args({1000000, 1})->Args({16000000, 1})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
