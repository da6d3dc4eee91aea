// A run of two boards read back from its run file into the window (Open
// Run, as the button does it), against the same run recorded live: the
// time until its lines are drawn, and the anonymous memory each takes.
//
// BM_OpenRun writes a run file of two boards with a Voltage and a Current
// sensor each, N samples a line at 25 Hz with their noise, in full blocks
// of 4096 as a long run's file has them, then opens it in a shown window
// and draws it once. BM_LiveRun stores the same samples in the registry's
// histories as the data thread does, and the window draws them once as the
// refresh at Stop leaves them (no journal: every sample in the process's
// own memory). Both report the RssAnon the run added (the histories, the
// lines' summaries and the click index), a byte a sample a line, and the
// mapped files' pages it made resident (RssFile); BM_OpenRun also the time to open and draw, the file's reading
// alone (from the page cache), and the size of the file, with the file in
// the page cache as just written or read from the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_open_run_control.h"
#include "app/zamrel_view_control.h"
#include "bench/bench_window_main.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_plot_surface.h"
#include "recorder/zamrel_run_opener.h"
#include "runfile/zamrel_run_file_writer.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "tests/support/link_seam.h"

namespace {

constexpr std::size_t kBlock = 4096;
const char* const kBoards[] = {"A1", "B2"};

// A field of /proc/self/status in kB ("RssAnon:", "RssFile:"), in bytes.
double status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) * 1024.0;
  }
  return 0;
}
double anonymous_bytes() { return status_bytes("RssAnon:"); }
// The pages of mapped files resident in the process: a run read through
// maps of its file holds its samples there, not in anonymous memory.
double file_bytes() { return status_bytes("RssFile:"); }

// The samples of every line, a block at a time, in the order of the file:
// board by board, voltage then current, block k of each before block k + 1.
template <typename Take>
void each_block(std::size_t n, Take take) {
  std::mt19937 rng(21);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> times(kBlock), values(kBlock);
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t count = std::min(kBlock, n - first);
    for (std::size_t b = 0; b < 2; ++b) {
      for (std::size_t line = 0; line < 2; ++line) {
        for (std::size_t k = 0; k < count; ++k) {
          const double t = 0.04 * static_cast<double>(first + k);
          times[k] = line == 0 ? t : t + 0.004;
          values[k] = line == 0 ? 3.3 + 0.1 * static_cast<double>(b) + 0.004 * noise(rng) : 120.0 + 1.5 * noise(rng);
        }
        take(b, line, times.data(), values.data(), count);
      }
    }
  }
}

// The file's pages leave the page cache (its own, no other file's), so that
// the next reading comes from the disk. False when the system would not.
bool drop_from_cache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  return dropped;
}

// Returns the file's size.
std::uint64_t write_run(const std::string& path, std::size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "bench"});
  std::size_t sensors[2][2];
  for (std::size_t b = 0; b < 2; ++b) {
    sensors[b][0] = writer.sensor({kBoards[b], "Voltage", "/dev/ttyUSB" + std::to_string(b), "V", "V"});
    sensors[b][1] = writer.sensor({kBoards[b], "Current", "/dev/ttyUSB" + std::to_string(b), "mA", "mA"});
  }
  bool written = true;
  // The writes land where the writer puts them: an extent fills in place.
  const auto put = [&] {
    for (const ZamrelRunFileWriter::Write& w : writer.take()) {
      written = written && ::pwrite(fd, w.bytes.data(), w.bytes.size(), static_cast<off_t>(w.offset)) ==
                               static_cast<ssize_t>(w.bytes.size());
    }
  };
  each_block(n, [&](std::size_t b, std::size_t line, const double* t, const double* v, std::size_t count) {
    writer.samples(sensors[b][line], t, v, count);
    put();
  });
  writer.end({"2026-12-21T10:00:00.000+02:00", "stopped"});
  put();
  if (::close(fd) != 0 || !written) return 0;
  return writer.file_end();
}

struct Window {
  Window() : dialogs(std::make_shared<ScriptedDialogs>()), app(&window, nullptr, dialogs) {}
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
  // Draws the lines at once, summaries and all, and the click index.
  void draw() {
    QApplication::processEvents();
    app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    // Long lines' summaries are made off the UI thread; the lines are drawn once they are.
    QElapsedTimer made;
    made.start();
    while (!summaries_made() && made.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    app.view_control().canvas()->repaint();
    QApplication::processEvents();
  }
  // Every board's two lines hold `n` samples.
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
  std::shared_ptr<ScriptedDialogs> dialogs;
  QMainWindow window;
  ZamrelApp app;
};

void BM_OpenRun(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  const std::uint64_t size = write_run(path, n);
  if (size == 0) {
    state.SkipWithError("the run file could not be written");
    return;
  }
  // The file's reading alone, into histories and nothing drawn; then freed.
  double read_s = 0;
  {
    const auto t0 = std::chrono::steady_clock::now();
    const auto file = ZamrelRunOpener::open(path, [] { return false; }, {});
    read_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!file || file->samples != 4 * n) state.SkipWithError("the reading alone missed samples");
  }
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    auto w = std::make_unique<Window>();
    if (!w->show()) {
      state.SkipWithError("window not shown at its size");
      return;
    }
    if (cold && !drop_from_cache(path)) state.SkipWithError("the file's pages stayed in the cache");
    malloc_trim(0);
    const double before = anonymous_bytes(), file_before = file_bytes();
    const auto t0 = std::chrono::steady_clock::now();
    const bool opened = w->app.open_run_control().open(path);
    w->draw();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    const double after = anonymous_bytes(), file_after = file_bytes();
    if (!opened || !w->drawn(n)) state.SkipWithError("the run was not shown whole");
    state.counters["file_resident_MB"] = (file_after - file_before) / 1e6;
    state.counters["open_and_draw_s"] = seconds;
    state.counters["read_alone_s"] = read_s;
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    state.counters["anon_MB"] = (after - before) / 1e6;
    state.counters["anon_B_per_sample_a_line"] = (after - before) / (4.0 * static_cast<double>(n));
    w.reset();
    malloc_trim(0);
  }
}

void BM_LiveRun(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto w = std::make_unique<Window>();
    if (!w->show()) {
      state.SkipWithError("window not shown at its size");
      return;
    }
    malloc_trim(0);
    const double before = anonymous_bytes(), file_before = file_bytes();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<SensorPtr> sensors;
    {
      ZamrelLinkSeam link(*w->app.serial_manager);
      for (const char* uuid : kBoards) {
        for (const auto& [type, kind, unit] : {std::tuple{"_Voltage", ZamrelSensorKind::voltage, "V"},
                                              std::tuple{"_Current", ZamrelSensorKind::current, "mA"}}) {
          sensors.push_back(std::make_shared<ZamrelSensor>("/dev/null", std::string(uuid) + type, kind, nullptr, unit));
          link.sensors().set(sensors.back()->uid, sensors.back());
        }
      }
      link.experiment_start_time() = 0.0;
      each_block(n, [&](std::size_t b, std::size_t line, const double* t, const double* v, std::size_t count) {
        ZamrelSensor& sensor = *sensors[2 * b + line];
        for (std::size_t k = 0; k < count; ++k) sensor.add_data(t[k], v[k]);
      });
    }
    // The refresh at Stop, and the frame after it.
    w->app.view_control().note_link_boards();
    w->app.view_control().show_last_samples();
    w->draw();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    const double after = anonymous_bytes(), file_after = file_bytes();
    if (!w->drawn(n)) state.SkipWithError("the run was not shown whole");
    state.counters["file_resident_MB"] = (file_after - file_before) / 1e6;
    state.counters["anon_MB"] = (after - before) / 1e6;
    state.counters["anon_B_per_sample_a_line"] = (after - before) / (4.0 * static_cast<double>(n));
    w.reset();
    malloc_trim(0);
  }
}

}  // namespace

// The second argument: 1 reads the file from the disk, 0 from the page cache.
BENCHMARK(BM_OpenRun)->Args({1000000, 0})->Args({16000000, 0})->Args({16000000, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveRun)->Arg(1000000)->Arg(16000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
