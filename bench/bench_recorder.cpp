// What the run journal and the MQTT publication cost the data thread.
//
// BM_DataPassWithJournalAndPublisher: eight pseudo-terminals stream at the
// 115200-baud line rate into the manager's data thread. The run alternates
// phases of 2 s: the bare data thread, then the same with a run journal
// writing to a temporary folder and a publisher sending every sample to a
// Mosquitto broker of its own on 127.0.0.1, three times each, so that a
// change in the machine's load falls on both alike. A clock put in the
// manager's place times every pass of the data thread (from the end of one
// pause to the start of the next); reported are the mean, p50 and p99 pass
// time of each and the ratio of the means. Passes while the journal and the
// publisher start or end count for neither.
//
// BM_JournalHold: the same eight streams; every 200 ms, as the journal's
// writer does, a sample tap copies what the histories gained. Reported is
// the time of that copy, which includes the hold of the manager's mutex and
// any wait for it: p50, p99 and the maximum.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "recorder/zamrel_mqtt_publisher.h"
#include "recorder/zamrel_run_journal.h"
#include "recorder/zamrel_sample_tap.h"
#include "sensors/termios_serial_port.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/link_seam.h"
#include "sensors/zamrel_steady_clock.h"
#include "support/mosquitto_broker.h"
#include "support/recording_app.h"
#include "support/scratch_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kLine = "D;T:Voltage;V:3.301!\n";
const double kBaudLinesPerSecond = 115200.0 / 10.0 / static_cast<double>(kLine.size());
constexpr int kPorts = 8;

// The steady clock, timing the data thread's passes: each pause of the pass
// loop ends one pass. Passes are filed under the phase that is current.
class PassClock : public ZamrelClock {
 public:
  double now() override { return steady_.now(); }
  void sleep_for(std::chrono::nanoseconds duration) override {
    const auto start = Clock::now();
    if (resumed_ != Clock::time_point{}) {
      const double us = std::chrono::duration<double, std::micro>(start - resumed_).count();
      passes[static_cast<std::size_t>(phase.load())].push_back(us);
    }
    steady_.sleep_for(duration);
    resumed_ = Clock::now();
  }
  std::atomic<int> phase{0};
  // 0: bare, 1: with the journal and the publisher, 2: neither counted
  // (their start and end).
  std::vector<double> passes[3];  // data thread only, read after it ends

 private:
  ZamrelSteadyClock steady_;
  Clock::time_point resumed_{};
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
  ::close(slave);
  p.path = name;
  return p;
}

// Eight registered Voltage sensors, one a terminal, each fed at the line rate.
struct Rig {
  Rig() : clock(std::make_shared<PassClock>()), manager(app, nullptr, clock) {
    ZamrelLinkSeam link(manager);
    for (int i = 0; i < kPorts; ++i) {
      Pty p = open_pty();
      auto port = std::make_shared<TermiosSerialPort>(p.path);
      ptys.push_back(p);
      const std::string uuid = "B" + std::to_string(i);
      link.port_connections().set(p.path, PortConnection{port, {}, uuid});
      link.sensors().set(uuid + "_Voltage", std::make_shared<ZamrelSensor>(p.path, uuid + "_Voltage", ZamrelSensorKind::voltage, port, "V"));
    }
  }
  ~Rig() {
    going = false;
    for (auto& t : writers) t.join();
    manager.running = false;
    manager.wait_for_background_threads();
    for (auto& p : ptys) ::close(p.master);
  }
  void stream() {
    manager.start_data_collection();
    for (const Pty& p : ptys) {
      writers.emplace_back([this, fd = p.master] {
        const auto line_time =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kBaudLinesPerSecond));
        auto next = Clock::now();
        while (going) {
          std::size_t sent = 0;
          while (sent < kLine.size() && going) {
            const ssize_t n = ::write(fd, kLine.data() + sent, kLine.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
          }
          next += line_time;
          std::this_thread::sleep_until(next);
        }
      });
    }
  }
  std::size_t samples() {
    std::size_t total = 0;
    for (const ZamrelSensorHistory& s : ZamrelLinkReader(manager).histories()) total += s.history.time.size();
    return total;
  }

  RecordingApp app;  // posts pile up unrun: nothing here waits for them
  std::shared_ptr<PassClock> clock;
  ZamrelSerialManager manager;
  std::vector<Pty> ptys;
  std::vector<std::thread> writers;
  std::atomic<bool> going{true};
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

void BM_DataPassWithJournalAndPublisher(benchmark::State& state) {
  for (auto _ : state) {
    ScratchFolder folder;
    MosquittoBroker broker(folder.path().string());
    MqttSubscriber consumer(broker.port(), "bench/#");
    Rig rig;
    rig.stream();
    rig.clock->phase = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    std::uint64_t journaled = 0, dropped = 0;
    for (int k = 0; k < 6; ++k) {
      const bool with = k % 2 == 1;
      if (!with) {
        rig.clock->phase = 0;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        continue;
      }
      rig.clock->phase = 2;
      ZamrelRunJournal journal(rig.manager, folder.path().string(), [](std::string) {});
      ZamrelMqttSettings settings;
      settings.host = "127.0.0.1";
      settings.port = broker.port();
      settings.topic = "bench";
      ZamrelMqttPublisher publisher(rig.manager, settings, std::timespec{}, [](std::string) {});
      rig.clock->phase = 1;
      std::this_thread::sleep_for(std::chrono::seconds(2));
      rig.clock->phase = 2;
      journal.end();
      publisher.end();
      journal.wait_closed(30);
      publisher.wait_closed(30);
      journaled += journal.samples();
      dropped += publisher.dropped();
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const std::size_t streamed = rig.samples();
    rig.manager.stop_data_collection();
    const std::vector<double>& bare = rig.clock->passes[0];
    const std::vector<double>& with = rig.clock->passes[1];
    state.counters["bare_passes"] = static_cast<double>(bare.size());
    state.counters["bare_mean_us"] = mean(bare);
    state.counters["bare_p50_us"] = percentile(bare, 0.5);
    state.counters["bare_p99_us"] = percentile(bare, 0.99);
    state.counters["with_passes"] = static_cast<double>(with.size());
    state.counters["with_mean_us"] = mean(with);
    state.counters["with_p50_us"] = percentile(with, 0.5);
    state.counters["with_p99_us"] = percentile(with, 0.99);
    state.counters["mean_ratio"] = mean(with) / mean(bare);
    state.counters["lines_per_s_per_port"] = static_cast<double>(streamed) / kPorts /
                                             std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["journaled"] = static_cast<double>(journaled);
    state.counters["mqtt_dropped"] = static_cast<double>(dropped);
    state.counters["mqtt_received"] = static_cast<double>(consumer.messages().size());
  }
}

void BM_JournalHold(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    rig.stream();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ZamrelSampleTap tap(rig.manager);
    tap.pass();  // the samples of the first 0.3 s
    std::vector<double> copies;
    std::size_t copied = 0;
    const auto start = Clock::now();
    auto next = start;
    while (Clock::now() - start < std::chrono::seconds(10)) {
      next += std::chrono::milliseconds(200);
      std::this_thread::sleep_until(next);
      const auto asked = Clock::now();
      const ZamrelTapPass pass = tap.pass();
      copies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - asked).count());
      copied += pass.sample_count();
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    rig.manager.stop_data_collection();
    state.counters["copies"] = static_cast<double>(copies.size());
    state.counters["samples_per_copy"] = static_cast<double>(copied) / static_cast<double>(copies.size());
    state.counters["copy_p50_us"] = percentile(copies, 0.5);
    state.counters["copy_p99_us"] = percentile(copies, 0.99);
    state.counters["copy_max_us"] = percentile(copies, 1.0);
  }
}

}  // namespace

BENCHMARK(BM_DataPassWithJournalAndPublisher)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalHold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
