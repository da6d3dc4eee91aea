// A board that floods its port, unthrottled, into the real main window: one
// simulator process on a real pseudo-terminal writes BTN lines (Button
// mode) or DATA lines (Monitor mode) as fast as the terminal takes them, on
// top of 50 readings a second, for ZAMREL_FLOOD_SECONDS (30 s unless set).
// Beside them a normal run: the same board without the flood, its button
// pressed twice a second. Each case is one run, and reports
//   - how long a click on Stop, queued like a real click behind whatever the
//     window had still to do, took to be handled and to reach the board
//     (the time the board's log gives STOP);
//   - the process's resident memory before the run, at its peak during it
//     (the high-water mark, reset at Start) and at its end;
//   - how late a 10 ms timer on the UI thread ever was during the run, and
//     the longest wait of a call posted to it (Stop's own pause of 50 ms
//     included);
//   - the lines the board sent, the points captured and the samples stored.
// A window that cannot keep up is given up on when Stop is not handled
// within ZAMREL_FLOOD_STOP_WAIT_S (600 s unless set); the figures then say so
// (-1). A watch on a thread of its own ends the program when its resident
// memory passes 4 GB: a window that does not answer cannot be relied on to
// look at its own memory, and the machine is shared.
//     build/bin/bench_flood [--benchmark_filter=Presses]
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_view_control.h"
#include "bench/bench_window_main.h"
#include "bench/soak/run_helpers.h"
#include "bench/soak/soak_board.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr int kProbeMs = 10;
constexpr double kGiveUpMb = 4096;

std::string g_sim_path;

double status_mb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  }
  return 0;
}

// The high-water mark of resident memory starts again from what is resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_from(const char* variable, double otherwise) {
  const char* set = std::getenv(variable);
  const double seconds = set ? std::atof(set) : otherwise;
  return seconds > 0 ? seconds : otherwise;
}

enum class Flood { none, presses, readings };

void BM_Flood(benchmark::State& state, Flood flood) {
  const double seconds = seconds_from("ZAMREL_FLOOD_SECONDS", 30);
  const double stop_wait = seconds_from("ZAMREL_FLOOD_STOP_WAIT_S", 600);
  auto too_big = [] { return status_mb("VmRSS") > kGiveUpMb; };
  const std::filesystem::path out = std::filesystem::temp_directory_path() / ("zamrel-bench-flood-" + std::to_string(::getpid()));
  std::filesystem::create_directories(out / "appdata");
  // Goes last, after the window and the board, however the case ends.
  struct RemovedAtEnd {
    std::filesystem::path path;
    ~RemovedAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder{out};
  ::setenv("APPDATA", (out / "appdata").c_str(), 1);
  std::vector<std::string> args = {"--uuid", "FLOOD1", "--rate", "50"};
  if (flood == Flood::presses) args.insert(args.end(), {"--flood", "btn"});
  if (flood == Flood::readings) args.insert(args.end(), {"--flood", "data"});
  if (flood == Flood::none) args.insert(args.end(), {"--button-period", "0.5"});
  SoakBoard board(g_sim_path, args, (out / "board.log").string());
  std::string error;
  if (!board.start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  ::setenv("ZAMREL_EXTRA_PORTS", board.device_path().c_str(), 1);

  auto window = std::make_unique<QMainWindow>();
  auto app = std::make_unique<ZamrelApp>(window.get(), nullptr, std::make_shared<ScriptedDialogs>());
  window->show();
  QPushButton* start = app->run_control().start_btn();
  QPushButton* scan = app->run_control().scan_btn();
  scan->click();
  if (!run_events_until([&] { return scan->isEnabled() && !app->serial_manager->get_sensors().empty(); }, 30000)) {
    state.SkipWithError("the scan found no board");
    return;
  }
  if (flood != Flood::readings) app->view_control().button_rb()->click();

  QElapsedTimer probe_clock;
  qint64 probe_last_ns = 0, probe_worst_ns = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(kProbeMs);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = probe_clock.nsecsElapsed();
    if (probe_last_ns > 0) probe_worst_ns = std::max(probe_worst_ns, now - probe_last_ns - kProbeMs * 1000000LL);
    probe_last_ns = now;
  });

  double stop_handled_ms = -1, stop_at_board_ms = -1, before_mb = 0, peak_mb = 0, end_mb = 0, ran_s = 0;
  qint64 late_during_run_ns = 0;
  bool stopped = false;
  for (auto _ : state) {
    before_mb = status_mb("VmRSS");
    reset_peak();
    start->click();
    if (!app->run_control().is_running()) {
      state.SkipWithError("Start did not start a run");
      return;
    }
    probe_clock.start();
    probe.start();
    QElapsedTimer run;
    run.start();
    run_events_until([&] { return run.elapsed() >= static_cast<qint64>(seconds * 1000) || too_big(); }, 1 << 30);
    ran_s = static_cast<double>(run.elapsed()) / 1000.0;
    late_during_run_ns = probe_worst_ns;

    // Stop, as a click: queued behind whatever the window still has to do.
    const double clicked = epoch_seconds();
    QElapsedTimer since_click;
    since_click.start();
    QMetaObject::invokeMethod(
        start,
        [&] {
          start->click();
          stop_handled_ms = static_cast<double>(since_click.nsecsElapsed()) / 1e6;
          stopped = !app->run_control().is_running();
        },
        Qt::QueuedConnection);
    run_events_until([&] { return stopped || too_big(); }, static_cast<int>(stop_wait * 1000));
    probe.stop();
    peak_mb = status_mb("VmHWM");
    end_mb = status_mb("VmRSS");
    board.finish(error);
    if (const std::optional<double> at = board.command_time("STOP!", clicked)) stop_at_board_ms = (*at - clicked) * 1e3;
  }
  state.counters["stop_at_board_ms"] = stop_at_board_ms;
  state.counters["stop_handled_ms"] = stop_handled_ms;
  state.counters["rss_before_MB"] = before_mb;
  state.counters["rss_peak_MB"] = peak_mb;
  state.counters["rss_end_MB"] = end_mb;
  state.counters["ran_s"] = ran_s;
  state.counters["ui_late_ms"] = static_cast<double>(late_during_run_ns) / 1e6;
  state.counters["post_wait_ms"] = app->post_waits.max_seconds() * 1e3;
  state.counters["presses_sent"] = static_cast<double>(board.sent("BTN"));
  state.counters["readings_sent"] = static_cast<double>(board.sent("Voltage") + board.sent("Current"));
  state.counters["points"] = static_cast<double>(app->view_control().vi_view().vi_data().voltage.size());
  state.counters["samples"] = static_cast<double>(
      ZamrelLinkReader(*app->serial_manager).history(app->serial_manager->get_voltage_sensor()).value.size());
  state.counters["outbox_peak"] = static_cast<double>(app->serial_manager->outbox_peak());
  if (!stopped) {
    // Its data thread never ends: the window is left as it is, its figures
    // say it (stop_handled_ms -1).
    app.release();
    window.release();
  }
}

BENCHMARK_CAPTURE(BM_Flood, NormalRun, Flood::none)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, Presses, Flood::presses)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Flood, Readings, Flood::readings)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  std::thread([] {
    while (true) {
      const double resident = status_mb("VmRSS");
      if (resident > kGiveUpMb) {
        std::fprintf(stderr, "bench_flood: %.0f MB resident, given up\n", resident);
        std::_Exit(2);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }).detach();
  const std::string self = argv[0];
  g_sim_path = (self.find('/') == std::string::npos ? std::string(".") : self.substr(0, self.rfind('/'))) +
               "/zamrel-board-sim";
  return run_window_benchmarks(argc, argv);
}
