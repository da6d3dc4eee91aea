// A long run: two simulated boards, each a process of its own on a real
// pseudo-terminal with a Voltage and a Current sensor, stream at the
// simulator's top rate into the real main window, shown, in Monitor mode,
// until every line holds the chosen number of samples. Every minute it
// prints the samples per line, the resident memory and the longest stall of
// the UI thread: a timer due every 10 ms, and how late each tick came. At the
// end, still running, it times painted frames and clicks on the graph; then
// Stop, and the checks:
//   - every DATA line each board sent is a sample, and no board dropped a
//     reading for a full terminal;
//   - the resident memory grew by at most kBytesPerSample a sample plus
//     kFixedMb;
//   - no tick of the UI thread's timer came kStallLimitMs or more late.
//     zamrel_long_run SAMPLES_PER_LINE [RATE_HZ [OUT_DIR]]
// RATE_HZ defaults to the simulator's highest, 1000000: the boards then send
// as fast as they can write. Exit status 0 when every check passed.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "app/zamrel_run_control.h"
#include "bench/bench_window.h"
#include "bench/soak/run_helpers.h"
#include "bench/soak/soak_board.h"
#include "support/scripted_dialogs.h"
#include "table/zamrel_table_model.h"
#include "widgets/zamrel_theme.h"

namespace {

// The histories' 16 bytes a sample, plus what the window adds for the
// lines it shows (their summaries and point indexes, about 4 bytes a shown
// sample, half of the samples here), with room for the allocator.
constexpr double kBytesPerSample = 22;
constexpr double kFixedMb = 64;
constexpr double kStallLimitMs = 50;
constexpr int kTickMs = 10;
constexpr int kWarmUpMs = 3000;
constexpr int kFrames = 30;
constexpr int kClicks = 30;

struct BoardSetup {
  const char* uuid;
  const char* units;
};
constexpr BoardSetup kBoards[] = {{"LONG01", "V,mA"}, {"LONG02", "mV,A"}};

// With ZAMREL_LONG_RUN_TRACE_MS set: for every tick that came that late or
// later, the events the UI thread delivered since the tick before, each with
// the wall and thread CPU time until the next one began (nested events split
// their parent), written to trace.txt. Wall time without CPU time is the
// thread asleep or waiting for a processor. Shows what a stall was made of.
class StretchTrace : public QObject {
 public:
  // Times events on `clock`, the tick watch's.
  StretchTrace(const std::string& path, const QElapsedTimer& clock) : clock_(clock) {
    file_ = std::fopen(path.c_str(), "w");
    qApp->installEventFilter(this);
  }
  ~StretchTrace() override {
    qApp->removeEventFilter(this);
    if (file_) std::fclose(file_);
  }
  static qint64 cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  // The thread's page faults and context switches: a switch it asked for
  // is a wait (a lock, the display server), one it did not is a preemption.
  struct Usage {
    long minor_faults = 0, major_faults = 0, waits = 0, preempted = 0;
  };
  static Usage usage() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {u.ru_minflt, u.ru_majflt, u.ru_nvcsw, u.ru_nivcsw};
  }
  // Writes what happened between `since` and `now` (ns on the clock), and
  // the usage since `before`.
  void dump(qint64 since, qint64 now, double late_ms, const Usage& before) {
    if (!file_) return;
    const qint64 cpu_now = cpu_ns();
    const Usage after = usage();
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    std::fprintf(file_,
                 "tick %.1f ms late at %.3f s (monotonic %.3f s); since the tick before: %ld page faults (%ld from "
                 "disk), %ld waits, %ld preemptions\n",
                 late_ms, now / 1e9, static_cast<double>(mono.tv_sec) + mono.tv_nsec / 1e9,
                 after.minor_faults - before.minor_faults, after.major_faults - before.major_faults,
                 after.waits - before.waits, after.preempted - before.preempted);
    std::size_t first = 0;
    while (first < events_.size() && events_[first].at < since) ++first;
    for (std::size_t k = first; k < events_.size(); ++k) {
      const qint64 until = k + 1 < events_.size() ? events_[k + 1].at : now;
      const qint64 cpu_until = k + 1 < events_.size() ? events_[k + 1].cpu : cpu_now;
      if (until - events_[k].at >= 2000000)
        std::fprintf(file_, "  +%6.1f ev %3d %-28s wall %5.1f cpu %5.1f ms\n", (events_[k].at - since) / 1e6,
                     static_cast<int>(events_[k].type), events_[k].receiver, (until - events_[k].at) / 1e6,
                     (cpu_until - events_[k].cpu) / 1e6);
    }
    std::fflush(file_);
  }
  // Keeps only what the next dump can need.
  void forget_before(qint64 at) {
    std::size_t k = 0;
    while (k < events_.size() && events_[k].at < at) ++k;
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(k));
  }
 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (events_.size() < 100000)
      events_.push_back({clock_.nsecsElapsed(), cpu_ns(), event->type(), receiver->metaObject()->className()});
    return false;
  }

 private:
  struct Delivered {
    qint64 at, cpu;
    QEvent::Type type;
    const char* receiver;
  };
  const QElapsedTimer& clock_;
  std::FILE* file_ = nullptr;
  std::vector<Delivered> events_;
};

// How late the UI thread turns to a timer due every kTickMs: the stall a
// user would feel, whatever held the thread.
class TickWatch {
 public:
  TickWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    clock_.start();
    timer_.start(kTickMs);
  }
  // The longest lateness since the last call, and over the whole run, in ms.
  double take_window_max() {
    const double m = window_max_;
    window_max_ = 0;
    return m;
  }
  double max() const { return max_; }
  long late_over(double ms) const {
    long n = 0;
    for (double l : late_) n += l >= ms ? 1 : 0;
    return n;
  }
  void stop() { timer_.stop(); }
  const QElapsedTimer& clock() const { return clock_; }
  void trace_to(StretchTrace* trace, double limit_ms) {
    trace_ = trace;
    trace_limit_ = limit_ms;
  }

 private:
  void tick() {
    const qint64 now = clock_.nsecsElapsed();
    if (last_ >= 0) {
      const double late = static_cast<double>(now - last_) / 1e6 - kTickMs;
      window_max_ = std::max(window_max_, late);
      max_ = std::max(max_, late);
      if (late >= 20) late_.push_back(late);
      if (trace_) {
        if (late >= trace_limit_) trace_->dump(last_, now, late, usage_);
        trace_->forget_before(now);
      }
    }
    last_ = now;
    if (trace_) usage_ = StretchTrace::usage();
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  double window_max_ = 0, max_ = 0;
  std::vector<double> late_;  // ticks 20 ms or more late
  StretchTrace* trace_ = nullptr;
  double trace_limit_ = 0;
  StretchTrace::Usage usage_;
};

struct Lines {
  std::size_t fewest = 0;  // samples of the shortest line
  std::size_t total = 0;
};

Lines lines(ZamrelApp& app) {
  Lines out;
  bool first = true;
  for (const ZamrelSensorHistory& s : ZamrelLinkReader(*app.serial_manager).histories()) {
    const std::size_t n = s.history.time.size();
    out.fewest = first ? n : std::min(out.fewest, n);
    out.total += n;
    first = false;
  }
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SAMPLES_PER_LINE [RATE_HZ [OUT_DIR]]\n", argv[0]);
    return 2;
  }
  const double target = std::atof(argv[1]);
  const double rate = argc > 2 ? std::atof(argv[2]) : 1e6;
  std::string exe_dir = argv[0];
  exe_dir = exe_dir.find('/') == std::string::npos ? "." : exe_dir.substr(0, exe_dir.rfind('/'));
  const std::string out = argc > 3 ? argv[3] : exe_dir + "/../long_run";
  const std::string sim = exe_dir + "/zamrel-board-sim";
  if (!(target > 0) || !(rate > 0)) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  std::error_code made;
  if (std::filesystem::create_directories(out + "/appdata", made); made) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), made.message().c_str());
    return 2;
  }

  std::vector<std::unique_ptr<SoakBoard>> boards;
  std::string ports;
  for (std::size_t k = 0; k < std::size(kBoards); ++k) {
    std::vector<std::string> args = {"--uuid", kBoards[k].uuid,        "--units", kBoards[k].units,
                                     "--seed", std::to_string(k + 1), "--rate",  format("%.0f", rate)};
    boards.push_back(std::make_unique<SoakBoard>(sim, args, out + "/board_" + std::to_string(k + 1) + ".log"));
    std::string error;
    if (!boards.back()->start(error)) {
      std::fprintf(stderr, "board %zu: %s\n", k + 1, error.c_str());
      return 1;
    }
    ports += (ports.empty() ? "" : ":") + boards.back()->device_path();
  }
  ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  ::setenv("ZAMREL_EXTRA_PORTS", ports.c_str(), 1);
  ::setenv("APPDATA", (out + "/appdata").c_str(), 1);

  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  install_fonts();
  application.setStyleSheet(zamrel_style_sheet());
  QMainWindow window;
  auto dialogs = std::make_shared<ScriptedDialogs>();
  ZamrelApp app(&window, nullptr, dialogs);
  PaintCounter paints;
  app.view_control().canvas()->installEventFilter(&paints);
  window.show();
  if (!run_events_until(
          [&] {
            return app.view_control().canvas()->isVisible() && app.view_control().canvas()->axisRect() && app.view_control().canvas()->axisRect()->rect().width() > 600;
          },
          10000)) {
    std::fprintf(stderr, "the window did not show its plot\n");
    return 1;
  }
  const QRect area = app.view_control().canvas()->axisRect()->rect();

  QPushButton* scan = app.run_control().scan_btn();
  scan->click();
  if (!run_events_until([&] { return scan->isEnabled() && app.serial_manager->get_sensors().size() == 2 * boards.size(); },
                        30000)) {
    std::fprintf(stderr, "the scan found %zu sensors of %zu\n", app.serial_manager->get_sensors().size(),
                 2 * boards.size());
    return 1;
  }
  app.run_control().start_btn()->click();
  if (!app.run_control().is_running()) {
    std::fprintf(stderr, "Start did not start a run\n");
    return 1;
  }
  std::printf("long run: %zu boards at --rate %.0f until every line holds %.0f samples; platform %s, "
              "window %d x %d, plot area %d x %d; figures in %s\n",
              boards.size(), rate, target, QApplication::platformName().toUtf8().constData(), window.width(),
              window.height(), area.width(), area.height(), out.c_str());
  std::fflush(stdout);

  run_events_for(kWarmUpMs);
  const Lines start = lines(app);
  const double start_rss = resident_mb();
  TickWatch ticks;
  std::unique_ptr<StretchTrace> trace;
  if (const char* limit = std::getenv("ZAMREL_LONG_RUN_TRACE_MS")) {
    trace = std::make_unique<StretchTrace>(out + "/trace.txt", ticks.clock());
    ticks.trace_to(trace.get(), std::atof(limit));
  }
  QElapsedTimer run;
  run.start();
  std::size_t last_fewest = start.fewest;
  qint64 last_print_ms = 0;
  for (qint64 next = 60000;;) {
    run_events_for(1000);
    const Lines now = lines(app);
    if (run.elapsed() >= next || now.fewest >= target) {
      std::printf("after %4lld s: %9zu samples on the shortest line (%.0f a second), %.1f MB resident, "
                  "%d table rows; longest stall this minute %.1f ms, over the run %.1f ms; longest posted-call "
                  "wait %.1f ms\n",
                  static_cast<long long>(run.elapsed() / 1000), now.fewest,
                  static_cast<double>(now.fewest - last_fewest) * 1000.0 /
                      static_cast<double>(std::max<qint64>(1, run.elapsed() - last_print_ms)),
                  resident_mb(), app.view_control().table_model()->rowCount(),
                  ticks.take_window_max(), ticks.max(), app.post_waits.max_seconds() * 1e3);
      std::fflush(stdout);
      last_fewest = now.fewest;
      last_print_ms = run.elapsed();
      next += 60000;
    }
    if (now.fewest >= target) break;
  }

  // Frames and clicks while the boards still send: a frame is a pass and
  // its replot painted; a click, the press and release on a sample and the
  // redraw it asks for, painted.
  std::vector<double> frames, clicks, click_painted;
  QElapsedTimer t;
  for (int k = 0; k < kFrames; ++k) {
    run_events_for(20);
    const int before = paints.count;
    t.start();
    app.view_control()._plot_refresh_pass();
    for (int turn = 0; turn < 10 && paints.count == before; ++turn) QApplication::processEvents();
    if (paints.count > before) frames.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  std::mt19937 rng(3);
  int selected = 0;
  for (int k = 0; k < kClicks; ++k) {
    run_events_for(20);
    const ZamrelDenseGraph* line = app.view_control().plot().board_lines.front().voltage;
    if (!line || line->sample_count() == 0) break;
    std::uniform_int_distribution<std::size_t> pick(0, line->sample_count() - 1);
    const QCPGraphData p = line->sample(pick(rng));
    const QPointF at(line->keyAxis()->coordToPixel(p.key), line->valueAxis()->coordToPixel(p.value));
    QMouseEvent press(QEvent::MouseButtonPress, at, app.view_control().canvas()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, app.view_control().canvas()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    const int before = paints.count;
    t.start();
    QApplication::sendEvent(app.view_control().canvas(), &press);
    QApplication::sendEvent(app.view_control().canvas(), &release);
    clicks.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    for (int turn = 0; turn < 10 && paints.count == before; ++turn) QApplication::processEvents();
    if (paints.count > before) click_painted.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    selected += app.view_control().point_inspection().selected_point_marker() ? 1 : 0;
  }
  const double longest_stall = ticks.max();
  const long stalls_over_limit = ticks.late_over(kStallLimitMs);
  ticks.stop();

  const double clicked = epoch_seconds();
  app.run_control().start_btn()->click();
  run_events_for(1500);
  const Lines end = lines(app);
  const double end_rss = resident_mb();

  bool failed = false;
  const auto check = [&](bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
    failed |= !ok;
  };
  std::printf("\n-- every line a sample --\n");
  for (std::size_t k = 0; k < boards.size(); ++k) {
    std::string error;
    check(boards[k]->finish(error),
          format("board %zu reported what it sent%s%s", k + 1, error.empty() ? "" : ": ", error.c_str()));
  }
  for (const SensorPtr& s : app.serial_manager->get_sensors()) {
    const SoakBoard* board = nullptr;
    for (const auto& b : boards) {
      if (s->port_name == b->device_path()) board = b.get();
    }
    const std::size_t kept = ZamrelLinkReader(*app.serial_manager).history(s).time.size();
    const long sent = board ? board->sent(sensor_kind_name(s->sensor_type)) : -1;
    check(sent == static_cast<long>(kept), format("%-15s sent %ld lines, %zu samples kept", s->uid.c_str(), sent, kept));
  }
  for (std::size_t k = 0; k < boards.size(); ++k) {
    check(boards[k]->dropped() == 0 && boards[k]->unwritten() == 0,
          format("board %zu: %ld readings dropped for a full terminal, %ld bytes never taken", k + 1,
                 boards[k]->dropped(), boards[k]->unwritten()));
  }

  std::printf("\n-- memory --\n");
  const double samples = static_cast<double>(end.total);
  const double grown = end_rss - start_rss;
  std::printf("resident %.1f MB after the warm-up (%zu samples), %.1f MB after Stop (%zu samples): %.2f bytes a "
              "sample over the run, %.2f bytes a sample of the whole\n",
              start_rss, start.total, end_rss, end.total,
              grown * 1048576.0 / static_cast<double>(end.total - start.total), end_rss * 1048576.0 / samples);
  check(end_rss <= kBytesPerSample * samples / 1048576.0 + kFixedMb,
        format("resident memory within %.0f bytes a sample + %.0f MB (%.1f MB)", kBytesPerSample, kFixedMb,
               kBytesPerSample * samples / 1048576.0 + kFixedMb));

  std::printf("\n-- the UI thread --\n");
  std::printf("longest stall %.1f ms (%ld ticks %.0f ms or more late); longest posted-call wait %.1f ms\n%s\n",
              longest_stall, stalls_over_limit, kStallLimitMs, app.post_waits.max_seconds() * 1e3,
              app.post_waits.summary().c_str());
  check(stalls_over_limit == 0, format("no stall of %.0f ms or longer", kStallLimitMs));
  std::printf("painted frame: median %.1f ms, longest %.1f ms (%zu frames)\n", median(frames),
              frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()), frames.size());
  std::printf("click: median %.3f ms, longest %.3f ms; painted median %.1f ms (%d of %d selected a point)\n",
              median(clicks), clicks.empty() ? 0.0 : *std::max_element(clicks.begin(), clicks.end()),
              median(click_painted), selected, kClicks);
  check(frames.size() == static_cast<std::size_t>(kFrames) && selected > 0, "frames painted and clicks answered");
  for (std::size_t k = 0; k < boards.size(); ++k) {
    const std::optional<double> stop = boards[k]->command_time("STOP!", clicked);
    std::printf("board %zu: STOP %s\n", k + 1,
                stop ? format("%.0f ms after the click", (*stop - clicked) * 1e3).c_str() : "never came");
  }
  std::printf("\n%s\n", failed ? "LONG RUN FAILED" : "LONG RUN PASSED");
  std::fflush(stdout);
  _exit(failed ? 1 : 0);
}
