// The longest step of the UI thread while the window makes a board's Monitor
// lines anew over long histories, and how long until they are drawn:
//
// BM_ModeSwitch: a board's Voltage and Current histories of N samples at
// 25 Hz with their noise, stored as the data thread stores them and drawn
// as the refresh at Stop leaves them; then Button mode and Monitor mode
// again through their radio buttons, as a user clicks them.
// BM_OpenedRun: the same samples written as a long run's file is, opened in
// the window through Open Run, until its lines are drawn.
//
// A step is the time between two turns of a timer that fires at every pass
// of the event loop: the longest is the longest the window could not
// answer. The window is shown at 1200 x 800.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_open_run_control.h"
#include "app/zamrel_view_control.h"
#include "bench/bench_window_main.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_plot_surface.h"
#include "runfile/zamrel_run_file_writer.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "tests/support/link_seam.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBlock = 4096;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The board's samples a block at a time: voltage, then current.
template <typename Take>
void each_block(std::size_t n, Take take) {
  std::mt19937 rng(21);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> times(kBlock), values(kBlock);
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t count = std::min(kBlock, n - first);
    for (std::size_t line = 0; line < 2; ++line) {
      for (std::size_t k = 0; k < count; ++k) {
        const double t = 0.04 * static_cast<double>(first + k);
        times[k] = line == 0 ? t : t + 0.004;
        values[k] = line == 0 ? 3.3 + 0.004 * noise(rng) : 120.0 + 1.5 * noise(rng);
      }
      take(line, times.data(), values.data(), count);
    }
  }
}

bool write_run(const std::string& path, std::size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "bench"});
  const std::size_t sensors[2] = {writer.sensor({"A1", "Voltage", "/dev/ttyUSB0", "V", "V"}),
                                  writer.sensor({"A1", "Current", "/dev/ttyUSB0", "mA", "mA"})};
  bool written = true;
  const auto put = [&] {
    for (const ZamrelRunFileWriter::Write& w : writer.take()) {
      written = written && ::pwrite(fd, w.bytes.data(), w.bytes.size(), static_cast<off_t>(w.offset)) ==
                               static_cast<ssize_t>(w.bytes.size());
    }
  };
  each_block(n, [&](std::size_t line, const double* t, const double* v, std::size_t count) {
    writer.samples(sensors[line], t, v, count);
    put();
  });
  writer.end({"2026-12-21T10:00:00.000+02:00", "stopped"});
  put();
  return ::close(fd) == 0 && written;
}

// The longest time between two passes of the event loop while it runs.
struct StepProbe {
  StepProbe() {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const Clock::time_point now = Clock::now();
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
  }
  void start() {
    longest_ms = 0;
    last = Clock::now();
    timer.start();
  }
  double stop() {
    timer.stop();
    return longest_ms;
  }
  QTimer timer;
  Clock::time_point last;
  double longest_ms = 0;
};

struct Window {
  Window() : dialogs(std::make_shared<ScriptedDialogs>()), app(&window, nullptr, dialogs) {}
  bool show() {
    window.resize(1200, 800);
    window.show();
    return run_until([&] {
      const QRect area = app.view_control().canvas()->axisRect()->rect();
      return app.view_control().canvas()->isVisible() && area.width() > 600 && area.height() > 250;
    });
  }
  // Runs the event loop until `done`, at most 60 s.
  bool run_until(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      if (done()) return true;
    }
    return false;
  }
  // The board's two lines hold `n` samples each and are drawn.
  bool drawn(std::size_t n) const {
    const ZamrelPlotSurface& plot = app.view_control().plot();
    if (plot.board_lines.size() != 1) return false;
    const ZamrelBoardLines& lines = plot.board_lines[0];
    return lines.voltage && lines.current && lines.voltage->sample_count() == n && lines.current->sample_count() == n &&
           lines.voltage->summary_ready() && lines.current->summary_ready() &&
           !lines.voltage->pixel_columns().empty() && !lines.current->pixel_columns().empty();
  }
  // Runs `step` from the event loop, and the loop until `done` and a while
  // after it (the frames it asked for): the longest step meanwhile, and the
  // time until `done`.
  std::pair<double, double> timed(const std::function<void()>& step, const std::function<bool()>& done) {
    StepProbe probe;
    probe.start();
    const Clock::time_point t0 = Clock::now();
    QTimer::singleShot(0, &window, step);
    double until = -1;
    run_until([&] {
      if (until < 0 && done()) until = ms_since(t0);
      return until >= 0 && ms_since(t0) > until + 300;
    });
    return {probe.stop(), until};
  }
  std::shared_ptr<ScriptedDialogs> dialogs;
  QMainWindow window;
  ZamrelApp app;
};

void BM_ModeSwitch(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto w = std::make_unique<Window>();
    if (!w->show()) {
      state.SkipWithError("window not shown at its size");
      return;
    }
    std::vector<SensorPtr> sensors;
    {
      ZamrelLinkSeam link(*w->app.serial_manager);
      for (const auto& [type, kind, unit] : {std::tuple{"A1_Voltage", ZamrelSensorKind::voltage, "V"},
                                            std::tuple{"A1_Current", ZamrelSensorKind::current, "mA"}}) {
        sensors.push_back(std::make_shared<ZamrelSensor>("/dev/null", type, kind, nullptr, unit));
        link.sensors().set(sensors.back()->uid, sensors.back());
      }
      link.experiment_start_time() = 0.0;
      each_block(n, [&](std::size_t line, const double* t, const double* v, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) sensors[line]->add_data(t[k], v[k]);
      });
    }
    ZamrelViewControl& views = w->app.view_control();
    const auto [stop_step, stop_until] = w->timed(
        [&] {
          views.note_link_boards();
          views.show_last_samples();
        },
        [&] { return w->drawn(n); });
    const auto [button_step, button_until] = w->timed([&] { views.button_rb()->click(); },
                                                      [&] { return views.plot().board_lines.empty(); });
    const auto [monitor_step, monitor_until] = w->timed([&] { views.monitor_rb()->click(); },
                                                        [&] { return w->drawn(n); });
    state.SetIterationTime(monitor_until / 1000);
    if (stop_until < 0 || button_until < 0 || monitor_until < 0) state.SkipWithError("the lines were not drawn whole");
    state.counters["stop_longest_step_ms"] = stop_step;
    state.counters["stop_drawn_ms"] = stop_until;
    state.counters["to_button_longest_step_ms"] = button_step;
    state.counters["to_monitor_longest_step_ms"] = monitor_step;
    state.counters["to_monitor_drawn_ms"] = monitor_until;
    w.reset();
  }
}

void BM_OpenedRun(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  if (!write_run(path, n)) {
    state.SkipWithError("the run file could not be written");
    return;
  }
  for (auto _ : state) {
    auto w = std::make_unique<Window>();
    if (!w->show()) {
      state.SkipWithError("window not shown at its size");
      return;
    }
    bool opened = false;
    const auto [step, until] = w->timed([&] { opened = w->app.open_run_control().open(path); },
                                        [&] { return w->drawn(n); });
    state.SetIterationTime(until / 1000);
    if (!opened || until < 0) state.SkipWithError("the run was not drawn whole");
    state.counters["longest_step_ms"] = step;
    state.counters["open_to_drawn_ms"] = until;
    w.reset();
  }
}

}  // namespace

BENCHMARK(BM_ModeSwitch)->Arg(16000000)->Arg(64000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenedRun)->Arg(16000000)->Arg(64000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
