// A board whose button is stuck down, streaming into the real main window in
// Button mode: one simulator process on a real pseudo-terminal sends BTN
// lines at a chosen rate on top of its readings for a chosen time. Reports
// what the user would feel:
//   - how late the UI thread ever was (a 10 ms timer's lateness, and the
//     longest wait of a call posted to it);
//   - whether the window kept painting (the canvas's and the log panel's
//     paints a second, the longest gap between two);
//   - how long a click on Stop, queued like a real click behind whatever the
//     window had still to do, took to be handled and to reach the board;
//   - presses sent and captured, the log panel's lines, resident memory.
//     zamrel_stuck_button SECONDS PRESSES_PER_S OUT_DIR [voltage-only]
// "voltage-only" makes it a board with a Voltage sensor alone, whose every
// press logs an error line instead of capturing a point.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "app/zamrel_run_control.h"
#include "widgets/zamrel_theme.h"
#include "bench/soak/run_helpers.h"
#include "bench/soak/soak_board.h"
#include "support/scripted_dialogs.h"
#include "table/zamrel_table_model.h"

namespace {

constexpr int kProbeMs = 10;

// Counts the canvas's paints and the longest time between two.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watching) {
      const qint64 now = clock.nsecsElapsed();
      if (paints > 0) longest_gap_ns = std::max(longest_gap_ns, now - last_ns);
      last_ns = now;
      ++paints;
    }
    return QObject::eventFilter(watched, event);
  }
  QElapsedTimer clock;
  bool watching = false;
  long paints = 0;
  qint64 last_ns = 0;
  qint64 longest_gap_ns = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SECONDS PRESSES_PER_S OUT_DIR [voltage-only]\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const double rate = std::atof(argv[2]);
  const std::string out = argv[3];
  const bool voltage_only = argc > 4 && std::string(argv[4]) == "voltage-only";
  if (!(seconds > 0) || !(rate > 0)) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  std::string exe_dir = argv[0];
  exe_dir = exe_dir.find('/') == std::string::npos ? "." : exe_dir.substr(0, exe_dir.rfind('/'));
  std::error_code made;
  if (std::filesystem::create_directories(out + "/appdata", made); made) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), made.message().c_str());
    return 2;
  }

  std::vector<std::string> args = {"--uuid", "STUCK1", "--rate", "50", "--button-rate", std::to_string(rate)};
  if (voltage_only) args.insert(args.end(), {"--types", "Voltage", "--units", "V"});
  SoakBoard board(exe_dir + "/zamrel-board-sim", args, out + "/board.log");
  std::string error;
  if (!board.start(error)) {
    std::fprintf(stderr, "board: %s\n", error.c_str());
    return 1;
  }
  ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  ::setenv("ZAMREL_EXTRA_PORTS", board.device_path().c_str(), 1);
  ::setenv("APPDATA", (out + "/appdata").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  install_fonts();
  application.setStyleSheet(zamrel_style_sheet());
  auto* window = new QMainWindow;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  auto* app = new ZamrelApp(window, nullptr, dialogs);
  window->show();
  if (!run_events_until([&] { return app->view_control().canvas()->isVisible() && app->view_control().canvas()->axisRect()->rect().width() > 600; },
                        10000)) {
    std::fprintf(stderr, "the window did not show its plot\n");
    return 1;
  }
  QPushButton* scan = app->run_control().scan_btn();
  scan->click();
  if (!run_events_until([&] { return scan->isEnabled() && !app->serial_manager->get_sensors().empty(); }, 30000)) {
    std::fprintf(stderr, "the scan found no sensor\n");
    return 1;
  }
  app->view_control().button_rb()->click();
  PaintWatch paints, log_paints;
  paints.clock.start();
  log_paints.clock.start();
  app->view_control().canvas()->installEventFilter(&paints);
  app->log_panel->log_text()->viewport()->installEventFilter(&log_paints);

  // The probe: a timer that should fire every 10 ms; its lateness is how long
  // the UI thread was busy with something else.
  QElapsedTimer probe_clock;
  qint64 probe_last_ns = 0, probe_worst_ns = 0;
  long probes = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(kProbeMs);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = probe_clock.nsecsElapsed();
    if (probes > 0) probe_worst_ns = std::max(probe_worst_ns, now - probe_last_ns - kProbeMs * 1000000LL);
    probe_last_ns = now;
    ++probes;
  });

  const double rss_before = resident_mb();
  app->run_control().start_btn()->click();
  if (!app->run_control().is_running()) {
    std::fprintf(stderr, "Start did not start a run\n");
    return 1;
  }
  std::printf("stuck button: %s board, %.0f presses a second for %.0f s, window %dx%d (%s); figures in %s\n",
              voltage_only ? "a Voltage-only" : "a Voltage and Current", rate, seconds, window->width(),
              window->height(), qPrintable(QGuiApplication::platformName()), out.c_str());
  std::fflush(stdout);
  probe_clock.start();
  probe.start();
  paints.watching = true;
  log_paints.watching = true;
  QElapsedTimer run;
  run.start();
  long paints_at_second = 0, fewest_paints = -1, log_paints_at_second = 0, fewest_log_paints = -1;
  for (qint64 next = 1000; run.elapsed() < static_cast<qint64>(seconds * 1000); next += 1000) {
    run_events_until([&] { return run.elapsed() >= next; }, 1 << 30);
    const long this_second = paints.paints - paints_at_second;
    paints_at_second = paints.paints;
    fewest_paints = fewest_paints < 0 ? this_second : std::min(fewest_paints, this_second);
    const long log_this_second = log_paints.paints - log_paints_at_second;
    log_paints_at_second = log_paints.paints;
    fewest_log_paints = fewest_log_paints < 0 ? log_this_second : std::min(fewest_log_paints, log_this_second);
    if (next % 10000 == 0) {
      std::printf("after %lld s: %zu points, %.0f MB resident, UI thread late by %.1f ms at worst\n",
                  static_cast<long long>(next / 1000), app->view_control().vi_view().vi_data().voltage.size(), resident_mb(),
                  probe_worst_ns / 1e6);
      std::fflush(stdout);
    }
  }
  const qint64 longest_gap_run_ns = paints.longest_gap_ns;
  const qint64 longest_log_gap_run_ns = log_paints.longest_gap_ns;
  const double rss_run = resident_mb();

  // Stop, as a click: queued behind whatever the window still has to do.
  bool stopped = false;
  qint64 handled_ns = 0;
  const double clicked = epoch_seconds();
  QElapsedTimer since_click;
  since_click.start();
  QMetaObject::invokeMethod(
      app->run_control().start_btn(),
      [&] {
        app->run_control().start_btn()->click();
        handled_ns = since_click.nsecsElapsed();
        stopped = !app->run_control().is_running();
      },
      Qt::QueuedConnection);
  run_events_until([&] { return stopped; }, 600000);
  // Whatever the run had still queued runs out; then a posted call finds the window idle.
  bool idle = false;
  app->post([&] { idle = true; });
  run_events_until([&] { return idle; }, 600000);
  const qint64 idle_ns = since_click.nsecsElapsed();
  const std::size_t points_at_stop = app->view_control().vi_view().vi_data().voltage.size();
  QApplication::processEvents();
  app->log_panel->flush();
  const int log_lines = app->log_panel->log_text()->document()->blockCount();
  const int rows = app->view_control().table_model()->rowCount();
  int scatter = 0;
  for (const ZamrelBoardPoints& points : app->view_control().plot().board_points) {
    if (points.curve) scatter += points.curve->data()->size();
  }
  run_events_until([] { return false; }, 500);
  const std::size_t points_later = app->view_control().vi_view().vi_data().voltage.size();
  window->grab().save(QString::fromStdString(out + "/after_stop.png"));
  probe.stop();
  const double late_ms = probe_worst_ns / 1e6;
  const double post_wait_ms = app->post_waits.max_seconds() * 1e3;

  QElapsedTimer closing;
  closing.start();
  window->close();
  delete app;
  delete window;
  const double close_ms = closing.nsecsElapsed() / 1e6;

  if (!board.finish(error)) std::fprintf(stderr, "%s\n", error.c_str());
  const std::optional<double> stop_at = board.command_time("STOP!", clicked);
  std::printf("presses sent %ld; points %zu, table rows %d, scatter %d, log panel %d lines\n", board.sent("BTN"),
              points_at_stop, rows, scatter, log_lines);
  std::printf("points after Stop: %zu more\n", points_later - points_at_stop);
  std::printf("canvas paints: %ld in %.0f s, at least %ld in every second, longest gap %.0f ms\n", paints.paints,
              seconds, fewest_paints, longest_gap_run_ns / 1e6);
  std::printf("log panel paints: %ld in %.0f s, at least %ld in every second, longest gap %.0f ms\n", log_paints.paints,
              seconds, fewest_log_paints, longest_log_gap_run_ns / 1e6);
  std::printf("UI thread late by %.1f ms at worst (%ld probes); longest posted-call wait %.1f ms\n", late_ms, probes,
              post_wait_ms);
  std::printf("Stop: handled %.1f ms after the click, STOP at the board %s, window idle %.1f ms after the click\n",
              handled_ns / 1e6, stop_at ? (std::to_string(std::lround((*stop_at - clicked) * 1e3)) + " ms").c_str() : "never",
              idle_ns / 1e6);
  std::printf("window closed in %.0f ms; resident %.0f MB before the run, %.0f MB at its end\n", close_ms, rss_before,
              rss_run);
  std::fflush(stdout);
  _exit(0);
}
