// Save Graph at 300 dpi with two lines of N samples each, in the shown main
// window at its real size (offscreen): the render of the figure at three
// times its size, the crop, and the encoding and writing of the file, each
// timed apart and together. The screen's own frame is timed beside it. And
// the whole Save Graph of a window far larger than a screen, as the window
// runs it, with the memory it takes at its peak and keeps afterwards.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QElapsedTimer>
#include <QImageReader>
#include <QMainWindow>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scripted_dialogs.h"

#include "app/zamrel_export_control.h"
#include "bench/bench_window.h"
#include "bench/bench_window_main.h"
#include "plot/zamrel_figure_image.h"
#include "plot/zamrel_plot_surface.h"

namespace {

// Shown at its real size, both lines holding n noisy readings at 25 Hz.
struct ShownWindow : BenchWindow {
  explicit ShownWindow(std::size_t n) {
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    {
      ZamrelLinkSeam link(*app.serial_manager);
      std::uint32_t noise = 12345;
      for (std::size_t k = 0; k < n; ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double jitter = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
        const double t = 0.04 * static_cast<double>(k);
        voltage->add_data(t, 3.3 + 0.2 * std::sin(t / 500.0) + 0.01 * jitter);
        current->add_data(t + 0.013, 120.0 + 30.0 * std::cos(t / 700.0) + 2.0 * jitter);
      }
    }
    app.view_control()._plot_refresh_pass();
    wait_for_summaries(app);
    app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
    ready = window.isVisible() && app.view_control().canvas()->width() > 700 && app.view_control().canvas()->height() > 400 &&
            app.view_control().plot().board_lines.front().voltage->dataCount() == static_cast<int>(n) &&
            app.view_control().plot().board_lines.front().current->dataCount() == static_cast<int>(n);
  }
  bool ready = false;
};

// The shown window, or nothing with the benchmark skipped.
std::unique_ptr<ShownWindow> shown_window(benchmark::State& state) {
  auto w = std::make_unique<ShownWindow>(static_cast<std::size_t>(state.range(0)));
  if (w->ready) return w;
  state.SkipWithError("window not shown at its size, or the lines lack samples");
  return nullptr;
}

double ms_since(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void save_graph(benchmark::State& state, const char* format, const char* name) {
  auto w = shown_window(state);
  if (!w) return;
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  double render = 0, crop = 0, write = 0;
  QSize size;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const QImage figure = render_figure(w->app.view_control().canvas(), 3.0);
    render += ms_since(t);
    t.restart();
    const QImage cropped = crop_to_content(figure, 30, Qt::white);
    crop += ms_since(t);
    t.restart();
    QString error;
    if (!write_image(cropped, QString::fromStdString(path), format, 300, error)) {
      state.SkipWithError(error.toUtf8().constData());
    }
    write += ms_since(t);
    size = figure.size();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["render_ms"] = render / runs;
  state.counters["crop_ms"] = crop / runs;
  state.counters["encode_write_ms"] = write / runs;
  state.counters["width_px"] = size.width();
  state.counters["height_px"] = size.height();
  std::filesystem::remove(path);
}

void BM_SaveGraphPng(benchmark::State& state) { save_graph(state, "PNG", "zamrel-bench-graph.png"); }
void BM_SaveGraphJpeg(benchmark::State& state) { save_graph(state, "JPEG", "zamrel-bench-graph.jpg"); }

// The screen's frame of the same figure, for comparison.
void BM_ScreenFrame(benchmark::State& state) {
  auto w = shown_window(state);
  if (!w) return;
  for (auto _ : state) w->app.view_control().canvas()->replot(QCustomPlot::rpImmediateRefresh);
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
double status_mb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// Save Graph through the window's own button path, the window WIDTH x HEIGHT
// with both lines holding 100,000 samples. The peak counts from the press.
void BM_SaveGraphOfAHugeWindow(benchmark::State& state) {
  QMainWindow window;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  ZamrelApp app(&window, nullptr, dialogs);
  window.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  window.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const std::string path = (std::filesystem::temp_directory_path() / "zamrel-bench-huge.png").string();
  dialogs->save_answer = QString::fromStdString(path);
  double peak = 0, kept = 0, before = 0;
  for (auto _ : state) {
    before = status_mb("VmRSS");
    // Resets the peak to the resident size now.
    std::ofstream("/proc/self/clear_refs") << "5";
    app.export_control().save_graph();
    peak = status_mb("VmHWM") - before;
    kept = status_mb("VmRSS") - before;
  }
  if (dialogs->shown.empty() || dialogs->shown.back().kind != "info") state.SkipWithError("the save did not succeed");
  QImageReader reader(QString::fromStdString(path));
  reader.setAllocationLimit(0);
  const QSize size = reader.size();
  const QImage image = reader.read();
  state.counters["canvas_w"] = app.view_control().canvas()->width();
  state.counters["canvas_h"] = app.view_control().canvas()->height();
  state.counters["image_w"] = size.width();
  state.counters["image_h"] = size.height();
  state.counters["dpi"] = image.dotsPerMeterX() * 0.0254;
  state.counters["peak_MB"] = peak;
  state.counters["kept_MB"] = kept;
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_SaveGraphOfAHugeWindow)->Args({8000, 6000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraphPng)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGraphJpeg)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenFrame)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
