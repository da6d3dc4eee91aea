// A month of two boards, each with a Voltage and a Current line of 65
// million samples (25 Hz for 30 days), opened from its run file in a shown
// window (Open Run, as the button does it), and then used as a user would.
//
// The run file is written ahead, as the run journal leaves it (version 3:
// each line's samples in full extents of 65536, committed), with a board's
// noise. ZAMREL_MONTH_SAMPLES sets another length; ZAMREL_MONTH_FILE keeps
// the file at that path for the next run instead of a scratch folder;
// ZAMREL_MONTH_VERSION=2 writes it in version 2 (samples blocks of 4096),
// which is read into memory as every run was before version 3.
//
// BM_MonthOpen: the opening and its first painted frame, the process's
// RssAnon and RssFile (from /proc/self/status) after it and what the
// opening added, and the file's bytes a sample on the disk.
// BM_MonthFrame: a painted frame of the whole run. BM_MonthClick: a click a
// few pixels from a random sample of any line, until painted.
// BM_MonthWheel: a wheel step in or out at a third of the axis, painted.
// BM_MonthHome: Home after a notch in (the notch not timed), painted.
// BM_MonthStretchWhole: a Shift drag over the whole run, its figures, box
// and log lines, painted. BM_MonthMemory: RssAnon and RssFile after all of
// it (the clicks and steps read mapped samples, which the page cache holds).
// BM_MonthLive: the same month as a live run: both boards' samples stored
// in the registry's histories as the data thread stores them, an extent's
// worth a line at a time, a run journal writing them to its file (sealing
// every 20 ms instead of 500, so that the month goes by in a minute), the
// window's refresh pass after each step and a painted frame every 16
// steps; RssAnon and RssFile at the end, the longest step and frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <qcustomplot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_open_run_control.h"
#include "app/zamrel_view_control.h"
#include "bench/bench_window.h"
#include "bench/bench_window_main.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_plot_surface.h"
#include "recorder/zamrel_run_journal.h"
#include "runfile/zamrel_run_file_format.h"
#include "runfile/zamrel_run_file_writer.h"
#include "samples/zamrel_link_reader.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"

namespace {

const char* const kBoards[] = {"A1", "B2"};

std::size_t month_samples() {
  const char* given = std::getenv("ZAMREL_MONTH_SAMPLES");
  return given ? static_cast<std::size_t>(std::stoull(given)) : std::size_t{65000000};
}

// A field of /proc/self/status in kB, as bytes.
double status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) * 1024.0;
  }
  return 0;
}

// Writes the month as the run journal would have by its end: every line's
// samples in order, an extent's worth at a time, then the end block.
// Returns the samples written a line, 0 when the file could not be written.
std::size_t write_month(const std::string& path, std::size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  const char* version = std::getenv("ZAMREL_MONTH_VERSION");
  ZamrelRunFileWriter writer({"2026-12-01T09:00:00.000+02:00", "zamrel", "bench",
                              version ? static_cast<std::uint32_t>(std::stoul(version)) : zamrel_run_file::kVersion});
  std::size_t sensors[2][2];
  for (std::size_t b = 0; b < 2; ++b) {
    sensors[b][0] = writer.sensor({kBoards[b], "Voltage", "/dev/ttyUSB" + std::to_string(b), "V", "V"});
    sensors[b][1] = writer.sensor({kBoards[b], "Current", "/dev/ttyUSB" + std::to_string(b), "mA", "mA"});
  }
  bool written = true;
  const auto put = [&] {
    for (const ZamrelRunFileWriter::Write& w : writer.take()) {
      written = written && ::pwrite(fd, w.bytes.data(), w.bytes.size(), static_cast<off_t>(w.offset)) ==
                               static_cast<ssize_t>(w.bytes.size());
    }
  };
  constexpr std::size_t kChunk = zamrel_run_file::kExtentSamples;
  std::mt19937 rng(21);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> times(kChunk), values(kChunk);
  for (std::size_t first = 0; first < n && written; first += kChunk) {
    const std::size_t count = std::min(kChunk, n - first);
    for (std::size_t b = 0; b < 2; ++b) {
      for (std::size_t line = 0; line < 2; ++line) {
        for (std::size_t k = 0; k < count; ++k) {
          const double t = 0.04 * static_cast<double>(first + k);
          times[k] = line == 0 ? t : t + 0.004;
          values[k] = line == 0 ? 3.3 + 0.1 * static_cast<double>(b) + 0.004 * noise(rng) : 120.0 + 1.5 * noise(rng);
        }
        writer.samples(sensors[b][line], times.data(), values.data(), count);
        writer.seal();
        put();
      }
    }
  }
  writer.end({"2026-12-31T09:00:00.000+02:00", "stopped"});
  put();
  ::fdatasync(fd);
  return ::close(fd) == 0 && written ? n : 0;
}

struct MonthWindow {
  MonthWindow() : dialogs(std::make_shared<ScriptedDialogs>()), app(&window, nullptr, dialogs) {
    app.view_control().canvas()->installEventFilter(&paints);
  }
  bool show() {
    window.resize(1200, 800);
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      const QRect area = app.view_control().canvas()->axisRect()->rect();
      if (app.view_control().canvas()->isVisible() && area.width() > 600 && area.height() > 250) return true;
    }
    return false;
  }
  QCustomPlot* canvas() { return app.view_control().canvas(); }
  void draw() {
    QApplication::processEvents();
    canvas()->replot(QCustomPlot::rpImmediateRefresh);
    // Long lines' summaries are made off the UI thread; the lines are drawn once they are.
    QElapsedTimer made;
    made.start();
    while (!summaries_made() && made.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    canvas()->replot(QCustomPlot::rpImmediateRefresh);
    canvas()->repaint();
    QApplication::processEvents();
  }
  bool drawn(std::size_t n) const {
    const ZamrelPlotSurface& plot = app.view_control().plot();
    if (plot.board_lines.size() != 2) return false;
    for (const ZamrelBoardLines& lines : plot.board_lines) {
      if (!lines.voltage || !lines.current || lines.voltage->sample_count() != n || lines.current->sample_count() != n ||
          !lines.voltage->summary_ready() || !lines.current->summary_ready()) {
        return false;
      }
    }
    return true;
  }
  bool summaries_made() const {
    for (const ZamrelBoardLines& lines : app.view_control().plot().board_lines) {
      if (!lines.voltage || !lines.current || !lines.voltage->summary_ready() || !lines.current->summary_ready()) return false;
    }
    return true;
  }
  // Sends `event` to the canvas and runs the event loop until the replot it
  // asked for has been painted.
  __attribute__((noinline)) void step(QEvent* event) {
    const int before = paints.count;
    QApplication::sendEvent(canvas(), event);
    for (int turn = 0; turn < 10 && paints.count == before; ++turn) QApplication::processEvents();
  }
  void wheel(QPointF at, int eighths) {
    QWheelEvent event(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    step(&event);
  }
  void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, canvas()->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(canvas(), &event);
  }
  void settle(int before) {
    for (int turn = 0; turn < 10 && paints.count == before; ++turn) QApplication::processEvents();
  }
  std::vector<const ZamrelDenseGraph*> lines() const {
    std::vector<const ZamrelDenseGraph*> out;
    for (const ZamrelBoardLines& board : app.view_control().plot().board_lines) {
      out.push_back(board.voltage.data());
      out.push_back(board.current.data());
    }
    return out;
  }

  std::shared_ptr<ScriptedDialogs> dialogs;
  QMainWindow window;
  ZamrelApp app;
  PaintCounter paints;
};

// The month's file and its window, made by the first benchmark and kept
// for the others, which run in the order they are registered.
struct Month {
  std::unique_ptr<ScratchFolder> folder;
  std::string path;
  std::size_t n = 0;
  double write_s = 0;
  std::unique_ptr<MonthWindow> window;
};
Month& month() {
  static Month m;
  return m;
}

void BM_MonthOpen(benchmark::State& state) {
  Month& m = month();
  m.n = month_samples();
  const char* kept = std::getenv("ZAMREL_MONTH_FILE");
  if (kept) {
    m.path = kept;
  } else {
    m.folder = std::make_unique<ScratchFolder>();
    m.path = m.folder->file("month.zrun");
  }
  const auto w0 = std::chrono::steady_clock::now();
  if (!kept || !std::filesystem::exists(m.path)) {
    if (write_month(m.path, m.n) != m.n) {
      state.SkipWithError("the month's run file could not be written");
      return;
    }
  }
  m.write_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  struct stat status {};
  ::stat(m.path.c_str(), &status);
  for (auto _ : state) {
    m.window = std::make_unique<MonthWindow>();
    if (!m.window->show()) {
      state.SkipWithError("window not shown at its size");
      return;
    }
    malloc_trim(0);
    const double anon_before = status_bytes("RssAnon"), file_before = status_bytes("RssFile");
    const auto t0 = std::chrono::steady_clock::now();
    const bool opened = m.window->app.open_run_control().open(m.path);
    m.window->draw();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    malloc_trim(0);
    if (!opened || !m.window->drawn(m.n)) state.SkipWithError("the run was not shown whole");
    state.counters["open_and_draw_s"] = seconds;
    state.counters["anon_MB"] = status_bytes("RssAnon") / 1e6;
    state.counters["anon_added_MB"] = (status_bytes("RssAnon") - anon_before) / 1e6;
    state.counters["file_MB"] = status_bytes("RssFile") / 1e6;
    state.counters["file_added_MB"] = (status_bytes("RssFile") - file_before) / 1e6;
  }
  const double samples = 4.0 * static_cast<double>(m.n);
  state.counters["samples_a_line"] = static_cast<double>(m.n);
  state.counters["disk_B_per_sample"] = static_cast<double>(status.st_blocks) * 512.0 / samples;
  state.counters["length_B_per_sample"] = static_cast<double>(status.st_size) / samples;
  state.counters["written_ahead_s"] = m.write_s;
}

MonthWindow* opened(benchmark::State& state) {
  MonthWindow* w = month().window.get();
  if (!w || !w->drawn(month().n)) {
    state.SkipWithError("the month was not opened");
    return nullptr;
  }
  return w;
}

void BM_MonthFrame(benchmark::State& state) {
  MonthWindow* w = opened(state);
  if (!w) return;
  for (auto _ : state) w->canvas()->replot(QCustomPlot::rpImmediateRefresh);
}

void BM_MonthClick(benchmark::State& state) {
  MonthWindow* w = opened(state);
  if (!w) return;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> offset(-20, 20);
  const std::vector<const ZamrelDenseGraph*> all = w->lines();
  std::uniform_int_distribution<std::size_t> sample(0, month().n - 1);
  const int paints_before = w->paints.count;
  for (auto _ : state) {
    state.PauseTiming();
    const ZamrelDenseGraph* line = all[rng() % all.size()];
    const QCPGraphData point = line->sample(sample(rng));
    const QPointF at(line->keyAxis()->coordToPixel(point.key) + offset(rng),
                     line->valueAxis()->coordToPixel(point.value) + offset(rng));
    state.ResumeTiming();
    const int before = w->paints.count;
    w->mouse(QEvent::MouseButtonPress, at, Qt::NoModifier);
    w->mouse(QEvent::MouseButtonRelease, at, Qt::NoModifier);
    w->settle(before);
  }
  if (w->paints.count - paints_before < state.iterations()) state.SkipWithError("a click was not painted");
}

void BM_MonthWheel(benchmark::State& state) {
  MonthWindow* w = opened(state);
  if (!w) return;
  const QRect area = w->canvas()->axisRect()->rect();
  const QPointF at(area.left() + area.width() / 3.0, area.center().y());
  const int paints_before = w->paints.count;
  int turn = 0;
  for (auto _ : state) w->wheel(at, (turn++ % 8) < 4 ? 120 : -120);
  if (w->paints.count - paints_before < state.iterations()) state.SkipWithError("a step was not painted");
}

void BM_MonthHome(benchmark::State& state) {
  MonthWindow* w = opened(state);
  if (!w) return;
  const QRect area = w->canvas()->axisRect()->rect();
  const QPointF at(area.left() + area.width() * 0.3, area.center().y());
  const int paints_before = w->paints.count;
  for (auto _ : state) {
    state.PauseTiming();
    w->wheel(at, 120);
    state.ResumeTiming();
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    w->step(&home);
  }
  if (w->paints.count - paints_before < 2 * state.iterations()) state.SkipWithError("a step was not painted");
}

void BM_MonthStretchWhole(benchmark::State& state) {
  MonthWindow* w = opened(state);
  if (!w) return;
  const QRect area = w->canvas()->axisRect()->rect();
  const double y = area.center().y();
  long whole = 0;
  for (auto _ : state) {
    const int before = w->paints.count;
    w->mouse(QEvent::MouseButtonPress, {area.left() + 1.0, y}, Qt::ShiftModifier);
    w->mouse(QEvent::MouseMove, {area.center().x() * 1.0, y}, Qt::ShiftModifier);
    w->mouse(QEvent::MouseButtonRelease, {area.right() - 1.0, y}, Qt::ShiftModifier);
    w->settle(before);
    const auto& summary = w->app.view_control().stretch_view().summary();
    whole += summary && summary->voltage && summary->voltage->count == month().n;
  }
  if (whole != static_cast<long>(state.iterations())) state.SkipWithError("a drag did not take the whole run");
}

void BM_MonthMemory(benchmark::State& state) {
  if (!opened(state)) return;
  for (auto _ : state) {
    malloc_trim(0);
    state.counters["anon_MB"] = status_bytes("RssAnon") / 1e6;
    state.counters["file_MB"] = status_bytes("RssFile") / 1e6;
  }
  month().window.reset();
  month().folder.reset();
}

void BM_MonthLive(benchmark::State& state) {
  const std::size_t n = month_samples();
  constexpr std::size_t kStep = zamrel_run_file::kExtentSamples;
  for (auto _ : state) {
    ScratchFolder folder;
    auto w = std::make_unique<BenchWindow>(2);
    w->window.resize(1200, 800);
    if (!w->show()) {
      state.SkipWithError("window not shown at its size");
      return;
    }
    std::vector<SensorPtr> sensors = {w->voltages[0], w->currents[0], w->voltages[1], w->currents[1]};
    {
      ZamrelLinkSeam link(*w->app.serial_manager);
      link.experiment_start_time() = 0.0;
    }
    ZamrelRunJournal::Timing timing;
    timing.seal_interval_s = 0.02;
    auto journal = std::make_unique<ZamrelRunJournal>(*w->app.serial_manager, folder.path().string(),
                                                      [](std::string) {}, timing);
    std::mt19937 rng(21);
    std::normal_distribution<double> noise(0.0, 1.0);
    double longest_step = 0, longest_frame = 0;
    std::uint64_t stored = 0;
    for (std::size_t first = 0; first < n; first += kStep) {
      const std::size_t count = std::min(kStep, n - first);
      const auto t0 = std::chrono::steady_clock::now();
      {
        ZamrelLinkSeam link(*w->app.serial_manager);
        for (std::size_t s = 0; s < 4; ++s) {
          for (std::size_t k = 0; k < count; ++k) {
            const double t = 0.04 * static_cast<double>(first + k) + (s % 2 ? 0.004 : 0.0);
            sensors[s]->add_data(t, s % 2 ? 120.0 + 1.5 * noise(rng) : 3.3 + 0.1 * (s / 2) + 0.004 * noise(rng));
          }
        }
      }
      stored += 4 * count;
      w->app.view_control()._plot_refresh_pass();
      longest_step = std::max(longest_step, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      if ((first / kStep) % 16 == 15) {
        const auto f0 = std::chrono::steady_clock::now();
        w->app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
        longest_frame =
            std::max(longest_frame, std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count());
      }
      // The journal keeps up, as it does at 25 Hz: a step waits for its last pass.
      while (journal->samples() < stored) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      QApplication::processEvents();
    }
    // The last extents handed over, then one more refresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    w->app.view_control()._plot_refresh_pass();
    QApplication::processEvents();
    malloc_trim(0);
    state.counters["anon_MB"] = status_bytes("RssAnon") / 1e6;
    state.counters["file_MB"] = status_bytes("RssFile") / 1e6;
    state.counters["longest_step_ms"] = longest_step * 1e3;
    state.counters["longest_frame_ms"] = longest_frame * 1e3;
    state.counters["samples_a_line"] = static_cast<double>(n);
    std::size_t kept = 0, blocks = 0;
    for (const SensorPtr& sensor : sensors) {
      const DataHistory h = ZamrelLinkReader(*w->app.serial_manager).history(sensor);
      for (std::size_t b = 0; b < h.time.block_count(); ++b, ++blocks) kept += h.time.block_kept(b) ? 1 : 0;
    }
    state.counters["blocks_mapped"] = static_cast<double>(kept);
    state.counters["blocks"] = static_cast<double>(blocks);
    journal->end();
    journal->wait_closed(60);
    journal.reset();
    w.reset();
  }
}

}  // namespace

BENCHMARK(BM_MonthOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthWheel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthStretchWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthMemory)->Iterations(1);
BENCHMARK(BM_MonthLive)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
