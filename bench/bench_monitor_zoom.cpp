// The Monitor graph under the mouse, in a shown window of the default size.
//
// BM_WheelStep: both lines hold N samples (a slow sine or noise across most
// of the axis) and the graph is already zoomed in; each step is one wheel
// notch over the plot, in and out by turns, so the view stays between two
// widths around the pointer. A step is what the user waits for: the wheel
// event through the canvas mouse, the viewport's new ranges (the value axes
// fitted from the lines' summaries), then the queued replot and its paint
// event. "ctrl" zooms both value axes instead of the time axis.
// BM_PanStep: a pointer move of 7 pixels during a right-button drag.
// BM_HomeStep: the Home key over a graph zoomed in a notch (the notch not
// timed): the whole run shown again, its value axes fitted, painted.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <random>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "bench/bench_window.h"
#include "bench/bench_window_main.h"

namespace {

struct Window : BenchWindow {
  void add_samples(std::size_t count, bool noisy) {
    ZamrelLinkSeam link(*app.serial_manager);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (std::size_t k = 0; k < count; ++k) {
      const double t = 0.01 * static_cast<double>(k);
      voltage->add_data(t, noisy ? 3.3 + 0.2 * unit(rng) : 3.3 + 0.2 * std::sin(t / 50.0));
      current->add_data(t + 0.001, noisy ? 120.0 + 10.0 * unit(rng) : 120.0 + 10.0 * std::cos(t / 70.0));
    }
  }
  // Sends `event` to the canvas and runs the event loop until the replot it
  // asked for has been painted.
  __attribute__((noinline)) void step(QEvent* event) {
    const int before = paints.count;
    QApplication::sendEvent(app.view_control().canvas(), event);
    for (int turn = 0; turn < 10 && paints.count == before; ++turn) QApplication::processEvents();
  }
  void wheel(QPointF at, int eighths, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, app.view_control().canvas()->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    step(&event);
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, app.view_control().canvas()->mapToGlobal(at), button, held, Qt::NoModifier);
    step(&event);
  }
  // Shown, filled with `n` samples a line and drawn once.
  bool prepare(std::size_t n, bool noisy) {
    if (!show()) return false;
    add_samples(n, noisy);
    app.view_control()._plot_refresh_pass();
    wait_for_summaries(app);
    QApplication::processEvents();
    return true;
  }
};

void counters(benchmark::State& state, const Window& w, int paints_before) {
  if (w.paints.count - paints_before < state.iterations()) state.SkipWithError("a step was not painted");
  const QRect area = w.app.view_control().canvas()->axisRect()->rect();
  state.counters["plot_w"] = area.width();
  state.counters["plot_h"] = area.height();
}

void BM_WheelStep(benchmark::State& state) {
  Window w;
  if (!w.prepare(static_cast<std::size_t>(state.range(0)), state.range(1) != 0)) {
    state.SkipWithError("the window was not shown at its size");
    return;
  }
  const Qt::KeyboardModifiers modifiers = state.range(2) ? Qt::ControlModifier : Qt::NoModifier;
  // A little right of the middle, where a user reads a stretch of the run.
  const QRect area = w.app.view_control().canvas()->axisRect()->rect();
  const QPointF at(area.left() + area.width() * 0.6, area.top() + area.height() * 0.4);
  for (int k = 0; k < 3; ++k) w.wheel(at, 120, modifiers);
  const int paints_before = w.paints.count;
  int direction = 120;
  for (auto _ : state) {
    w.wheel(at, direction, modifiers);
    direction = -direction;
  }
  counters(state, w, paints_before);
}

void BM_PanStep(benchmark::State& state) {
  Window w;
  if (!w.prepare(static_cast<std::size_t>(state.range(0)), state.range(1) != 0)) {
    state.SkipWithError("the window was not shown at its size");
    return;
  }
  const QRect area = w.app.view_control().canvas()->axisRect()->rect();
  const QPointF centre = area.center();
  for (int k = 0; k < 3; ++k) w.wheel(centre, 120, Qt::NoModifier);
  w.mouse(QEvent::MouseButtonPress, centre, Qt::RightButton, Qt::RightButton);
  const int paints_before = w.paints.count;
  double offset = 0, direction = 7;
  for (auto _ : state) {
    if (std::abs(offset + direction) > area.width() / 3.0) direction = -direction;
    offset += direction;
    w.mouse(QEvent::MouseMove, centre + QPointF(offset, 0), Qt::NoButton, Qt::RightButton);
  }
  counters(state, w, paints_before);
  w.mouse(QEvent::MouseButtonRelease, centre, Qt::RightButton, Qt::NoButton);
}

void BM_HomeStep(benchmark::State& state) {
  Window w;
  if (!w.prepare(static_cast<std::size_t>(state.range(0)), state.range(1) != 0)) {
    state.SkipWithError("the window was not shown at its size");
    return;
  }
  const QRect area = w.app.view_control().canvas()->axisRect()->rect();
  const QPointF at(area.left() + area.width() * 0.3, area.center().y());
  const int paints_before = w.paints.count;
  for (auto _ : state) {
    state.PauseTiming();
    w.wheel(at, 120, Qt::NoModifier);
    state.ResumeTiming();
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    w.step(&home);
  }
  // Each iteration paints its notch and its Home.
  if (w.paints.count - paints_before < 2 * state.iterations()) state.SkipWithError("a step was not painted");
}

}  // namespace

BENCHMARK(BM_WheelStep)
    ->ArgNames({"samples", "noisy", "ctrl"})
    ->ArgsProduct({{10000, 1000000, 4000000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
// A month of one board at 25 Hz: 64 million samples a line.
BENCHMARK(BM_WheelStep)
    ->ArgNames({"samples", "noisy", "ctrl"})
    ->ArgsProduct({{64000000}, {0, 1}, {0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeStep)->ArgNames({"samples", "noisy"})->ArgsProduct({{1000000, 64000000}, {1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStep)->ArgNames({"samples", "noisy"})->ArgsProduct({{1000000}, {0, 1}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
