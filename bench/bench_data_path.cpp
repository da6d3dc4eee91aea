// The data path from pseudo-terminals to sample histories.
//
// BM_FullSpeed: each port's writer pushes lines as fast as the terminal takes
// them; reported are the lines per second turned into samples per port, that
// rate against what a 115200-baud port can carry, and the share lost.
//
// BM_MutexHold: every port streams at the 115200-baud line rate; a probe
// thread keeps taking the manager's mutex and records the longest wait,
// which bounds how long one pass holds it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "sensors/termios_serial_port.h"
#include "sensors/zamrel_serial_manager.h"

namespace {

const std::string kLine = "D;T:Voltage;V:3.301!\n";
constexpr double kBaudBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte
const double kBaudLinesPerSecond = kBaudBytesPerSecond / static_cast<double>(kLine.size());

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

void write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
}

// A manager with one registered Voltage sensor per pseudo-terminal, as a
// scan leaves it.
struct Rig {
  explicit Rig(int ports) : manager(app) {
    std::lock_guard<std::mutex> guard(manager.lock);
    for (int i = 0; i < ports; ++i) {
      Pty p = open_pty();
      auto port = std::make_shared<TermiosSerialPort>(p.path);
      ptys.push_back(p);
      manager.port_connections.set(p.path, PortConnection{port, {}, "B" + std::to_string(i)});
      const std::string uid = "B" + std::to_string(i) + "_Voltage";
      sensors.push_back(std::make_shared<ZamrelSensor>(p.path, uid, "Voltage", port, "V"));
      manager.sensors.set(uid, sensors.back());
    }
  }
  ~Rig() {
    manager.running = false;
    manager.wait_for_background_threads();
    for (auto& p : ptys) ::close(p.master);
  }
  std::size_t samples(int i) {
    std::lock_guard<std::mutex> guard(manager.lock);
    return sensors[static_cast<std::size_t>(i)]->data_history.value.size();
  }

  CountingApp app;
  ZamrelSerialManager manager;
  std::vector<Pty> ptys;
  std::vector<SensorPtr> sensors;
};

void BM_FullSpeed(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  const std::size_t lines = 200000;
  std::string block;
  for (int i = 0; i < 200; ++i) block += kLine;
  double per_port_rate = 0, lost = 0;
  for (auto _ : state) {
    Rig rig(ports);
    rig.manager.start_data_collection();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> writers;
    for (int i = 0; i < ports; ++i) {
      int fd = rig.ptys[static_cast<std::size_t>(i)].master;
      writers.emplace_back([fd, &block, lines] {
        for (std::size_t sent = 0; sent < lines; sent += 200) write_all(fd, block);
      });
    }
    for (auto& w : writers) w.join();
    // Done when every line has become a sample, or nothing more arrives.
    std::size_t total = 0, last_total = static_cast<std::size_t>(-1);
    auto t1 = std::chrono::steady_clock::now();
    while (true) {
      total = 0;
      for (int i = 0; i < ports; ++i) total += rig.samples(i);
      if (total == lines * static_cast<std::size_t>(ports)) break;
      if (total == last_total) break;
      last_total = total;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    per_port_rate = static_cast<double>(total) / ports / seconds;
    lost = 1.0 - static_cast<double>(total) / static_cast<double>(lines * static_cast<std::size_t>(ports));
    rig.manager.stop_data_collection();
  }
  state.counters["lines_per_s_per_port"] = per_port_rate;
  state.counters["x_115200_line_rate"] = per_port_rate / kBaudLinesPerSecond;
  state.counters["lost_share"] = lost;
}

void BM_MutexHold(benchmark::State& state) {
  const int ports = static_cast<int>(state.range(0));
  double longest_us = 0, mean_us = 0;
  for (auto _ : state) {
    Rig rig(ports);
    rig.manager.start_data_collection();
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    // Each writer sends at the baud rate: one line every line-time.
    const auto line_time = std::chrono::duration<double>(1.0 / kBaudLinesPerSecond);
    for (int i = 0; i < ports; ++i) {
      int fd = rig.ptys[static_cast<std::size_t>(i)].master;
      writers.emplace_back([fd, &writing, line_time] {
        auto next = std::chrono::steady_clock::now();
        while (writing) {
          write_all(fd, kLine);
          next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(line_time);
          std::this_thread::sleep_until(next);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the streams settle
    double longest = 0, sum = 0;
    int probes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      const auto a = std::chrono::steady_clock::now();
      { std::lock_guard<std::mutex> guard(rig.manager.lock); }
      const double waited = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count();
      longest = std::max(longest, waited);
      sum += waited;
      ++probes;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    writing = false;
    for (auto& w : writers) w.join();
    rig.manager.stop_data_collection();
    longest_us = longest;
    mean_us = sum / probes;
    state.SetIterationTime(2.0);
  }
  state.counters["longest_mutex_wait_us"] = longest_us;
  state.counters["mean_mutex_wait_us"] = mean_us;
}

}  // namespace

BENCHMARK(BM_FullSpeed)->Arg(1)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexHold)->Arg(1)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
