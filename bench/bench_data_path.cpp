// The data path from pseudo-terminals to sample histories, with the posts of
// the data thread running on a real UI-thread event loop (this program's main
// thread), as they do in the window.
//
// BM_FullSpeed: for 10 s each port's writer pushes lines as fast as the
// terminal takes them; reported are the lines per second turned into samples
// per port and that rate against what a 115200-baud port can carry.
//
// BM_MutexWait: for 10 s every port streams at the 115200-baud line rate
// while the UI thread, every millisecond, takes the manager's mutex and
// copies the samples that arrived since its last look, as the plot refresh
// does. Reported are the UI thread's waits for the mutex: p50, p99, p99.9 and
// the maximum. The second argument adds six busy threads, as a parallel
// build with -j 6 would.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>
#include <vector>

#include "sensors/termios_serial_port.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "tests/support/link_seam.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kLine = "D;T:Voltage;V:3.301!\n";
constexpr double kBaudBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte
const double kBaudLinesPerSecond = kBaudBytesPerSecond / static_cast<double>(kLine.size());
constexpr auto kMeasured = std::chrono::seconds(10);

// The application side on the UI thread's event loop: every post runs there,
// in order; a live value is turned into its text as the label would show it.
class EventLoopApp : public ZamrelAppInterface {
 public:
  void post(std::function<void()> fn) override {
    QMetaObject::invokeMethod(&receiver, std::move(fn), Qt::QueuedConnection);
  }
  void log(const std::string&) override {}
  void update_connection_status(bool, int, int) override {}
  void update_sensor_dropdowns() override {}
  void update_live_value(const std::string&, ZamrelSensorKind, double value, double) override {
    char text[64];
    std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    ++live_values;
  }
  void update_live_unit_unknown(const std::string&, ZamrelSensorKind) override { ++live_values; }
  void on_button_press(const std::string&) override {}
  void set_scan_enabled(bool) override {}
  void on_port_lost(const std::string&, const std::string&) override {}
  void on_board_found(const std::string&, const std::string&) override {}

  QObject receiver;
  long live_values = 0;  // UI thread only
};

struct Pty {
  int master = -1;
  std::string path;
};

Pty open_pty() {
  Pty p;
  int slave = -1;
  char name[128];
  if (openpty(&p.master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios tio{};
  tcgetattr(p.master, &tio);
  cfmakeraw(&tio);
  tcsetattr(p.master, TCSANOW, &tio);
  ::close(slave);  // the manager's port opens it again
  p.path = name;
  return p;
}

void write_all(int fd, const std::string& bytes, const std::atomic<bool>& going) {
  std::size_t sent = 0;
  while (sent < bytes.size() && going) {
    ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
}

// Runs the UI thread's event loop for `duration`.
void run_event_loop(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// A manager with one registered Voltage sensor per pseudo-terminal, as a
// scan leaves it.
struct Rig {
  explicit Rig(int ports) : manager(app) {
    ZamrelLinkSeam link(manager);
    for (int i = 0; i < ports; ++i) {
      Pty p = open_pty();
      auto port = std::make_shared<TermiosSerialPort>(p.path);
      ptys.push_back(p);
      link.port_connections().set(p.path, PortConnection{port, {}, "B" + std::to_string(i)});
      const std::string uid = "B" + std::to_string(i) + "_Voltage";
      sensors.push_back(std::make_shared<ZamrelSensor>(p.path, uid, ZamrelSensorKind::voltage, port, "V"));
      link.sensors().set(uid, sensors.back());
    }
  }
  ~Rig() {
    manager.running = false;
    manager.wait_for_background_threads();
    QCoreApplication::processEvents();  // the last posts of the run
    for (auto& p : ptys) ::close(p.master);
  }
  std::size_t samples() {
    std::size_t total = 0;
    for (const ZamrelSensorHistory& s : ZamrelLinkReader(manager).histories()) total += s.history.value.size();
    return total;
  }

  EventLoopApp app;
  ZamrelSerialManager manager;
  std::vector<Pty> ptys;
  std::vector<SensorPtr> sensors;
};

// One writer per port; at `lines_per_second`, or as fast as the terminal
// takes them when it is 0.
struct Writers {
  Writers(Rig& rig, double lines_per_second) {
    std::string block;
    for (int i = 0; i < 200; ++i) block += kLine;
    for (const Pty& p : rig.ptys) {
      threads.emplace_back([this, fd = p.master, block, lines_per_second] {
        if (lines_per_second <= 0) {
          while (going) write_all(fd, block, going);
          return;
        }
        const auto line_time =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / lines_per_second));
        auto next = Clock::now();
        while (going) {
          write_all(fd, kLine, going);
          next += line_time;
          std::this_thread::sleep_until(next);
        }
      });
    }
  }
  ~Writers() { stop(); }
  void stop() {
    going = false;
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
  }
  std::atomic<bool> going{true};
  std::vector<std::thread> threads;
};

// Busy threads standing for a parallel build.
struct Load {
  explicit Load(bool on) {
    if (!on) return;
    for (unsigned i = 0; i < 6; ++i) {
      threads.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (going) ++spin;
      });
    }
  }
  ~Load() {
    going = false;
    for (auto& t : threads) t.join();
  }
  std::atomic<bool> going{true};
  std::vector<std::thread> threads;
};

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[k];
}

void BM_FullSpeed(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Rig rig(ports);
    rig.manager.start_data_collection();
    QElapsedTimer clock;
    clock.start();
    {
      Writers writers(rig, 0);
      run_event_loop(kMeasured);
      writers.stop();
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    const std::size_t total = rig.samples();
    rig.manager.stop_data_collection();
    state.SetIterationTime(seconds);
    const double per_port = static_cast<double>(total) / ports / seconds;
    state.counters["lines_per_s_per_port"] = per_port;
    state.counters["x_115200_line_rate"] = per_port / kBaudLinesPerSecond;
    state.counters["live_posts_run_per_s"] = static_cast<double>(rig.app.live_values) / seconds;
  }
}

void BM_MutexWait(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  const bool loaded = state.range(1) != 0;
  for (auto _ : state) {
    Rig rig(ports);
    rig.manager.start_data_collection();
    Writers writers(rig, kBaudLinesPerSecond);
    Load load(loaded);
    run_event_loop(std::chrono::milliseconds(300));  // let the streams settle

    std::vector<double> waits;
    waits.reserve(20000);
    std::vector<double> copy_time, copy_value;
    ZamrelLinkReader reader(rig.manager);
    ZamrelHistoryCursor voltage_cursor, current_cursor;
    // How late the UI thread gets to each probe: its own wait for a processor.
    double late_max = 0;
    auto last = Clock::now();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const auto asked = Clock::now();
      late_max = std::max(late_max, std::chrono::duration<double, std::micro>(asked - last).count() - 1000.0);
      last = asked;
      // The window's hold: the refresh copy of the first Voltage sensor's
      // new samples, read after the hold.
      const ZamrelRefreshCopy fresh = reader.copy_new(voltage_cursor, current_cursor);
      waits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - asked).count());
      const SeriesChunk& c = fresh.voltage;
      const auto from = static_cast<std::ptrdiff_t>(c.first_new);
      copy_time.assign(c.history.time.begin() + from, c.history.time.end());
      copy_value.assign(c.history.value.begin() + from, c.history.value.end());
    });
    const std::size_t before = rig.samples();
    probe.start(1);
    last = Clock::now();
    QElapsedTimer clock;
    clock.start();
    run_event_loop(kMeasured);
    probe.stop();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    state.SetIterationTime(seconds);
    const std::size_t streamed = rig.samples() - before;
    writers.stop();
    rig.manager.stop_data_collection();

    std::sort(waits.begin(), waits.end());
    state.counters["probes"] = static_cast<double>(waits.size());
    state.counters["wait_p50_us"] = percentile(waits, 0.5);
    state.counters["wait_p99_us"] = percentile(waits, 0.99);
    state.counters["wait_p999_us"] = percentile(waits, 0.999);
    state.counters["wait_max_us"] = waits.empty() ? 0 : waits.back();
    state.counters["ui_late_max_us"] = late_max;
    state.counters["lines_per_s_per_port"] = static_cast<double>(streamed) / ports / seconds;
  }
}

}  // namespace

BENCHMARK(BM_FullSpeed)->Arg(1)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexWait)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
