// What the UI thread does under the manager's mutex, run against a live data
// thread on real pseudo-terminals: the plot refresh's copy, the run reset,
// the button capture, the export snapshot and the board commands. The test's
// own thread plays the UI thread; under ThreadSanitizer every hold meets the
// data thread's passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include "sensors/zamrel_serial_manager.h"
#include "support/recording_app.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"
#include "support/xlsx_reader.h"
#include "export/zamrel_background_work.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_workbook_writer.h"
#include "samples/zamrel_link_reader.h"

namespace {

using Values = std::vector<double>;

std::string number(double v) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, result.ptr);
}

std::string data_line(const std::string& type, double v) { return "D;T:" + type + ";V:" + number(v) + "!\n"; }

// The termios port, whose reads can be made to stall once with the bytes
// already taken, as a pass does on a busy machine: for longer than Stop
// waits for anything.
class StallingPort : public SerialPort {
 public:
  explicit StallingPort(const std::string& device) : port_(device) {}
  std::size_t in_waiting() override { return port_.in_waiting(); }
  std::string read(std::size_t count) override { return port_.read(count); }
  std::string read_available(std::size_t limit) override {
    std::string bytes = port_.read_available(limit);
    if (!bytes.empty() && stall_next.exchange(false)) {
      stalled = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    return bytes;
  }
  void reset_input_buffer() override { port_.reset_input_buffer(); }
  void write(const std::string& bytes) override { port_.write(bytes); }
  void flush() override { port_.flush(); }
  void close() override { port_.close(); }

  std::atomic<bool> stall_next{false};
  std::atomic<bool> stalled{false};  // a read has stalled

 private:
  TermiosSerialPort port_;
};

class StallingBackend : public SerialBackend {
 public:
  explicit StallingBackend(std::string port) : port_name_(std::move(port)) {}
  std::vector<std::string> list_ports() override { return {port_name_}; }
  SerialPortPtr open(const std::string& port_name) override {
    last = std::make_shared<StallingPort>(port_name);
    return last;
  }
  std::shared_ptr<StallingPort> last;  // written by the scan worker before its registration

 private:
  std::string port_name_;
};

// Presses as the window gets them: posted by the data thread after the pass
// that read the BTN line, captured on the test's thread.
class CapturingApp : public RecordingApp {
 public:
  void on_button_press(const std::string& uuid) override {
    RecordingApp::on_button_press(uuid);
    captures.push_back(ZamrelLinkReader(*manager).capture(manager->get_voltage_sensor(), manager->get_current_sensor()));
  }
  ZamrelSerialManager* manager = nullptr;
  std::vector<std::optional<ZamrelCapturedPoint>> captures;
};

class HoldsDuringARun : public ::testing::Test {
 protected:
  // Finds `board` with a scan over its port alone.
  void scan(std::shared_ptr<SerialBackend> backend = nullptr) {
    if (!backend) backend = std::make_shared<FixedPortsBackend>(std::vector<std::string>{board->device_path()});
    manager = std::make_unique<ZamrelSerialManager>(app, std::move(backend));
    app.manager = manager.get();
    EXPECT_FALSE(manager->has_sensors());
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 30));
    EXPECT_TRUE(manager->has_sensors());
    voltage = manager->get_voltage_sensor();
    current = manager->get_current_sensor();
    ASSERT_TRUE(voltage && current);
  }

  // A board that sends only what the test gives it.
  static std::unique_ptr<ZamrelBoardSim> quiet_board() {
    ZamrelBoardSimOptions quiet;
    quiet.stream = false;
    return start_board(quiet);
  }

  // Start as the window does it: the run reset's share, then START.
  void start_run() {
    manager->clear_histories();
    manager->start_data_collection();
    ASSERT_TRUE(board->wait_for_command("START!", 10));
  }

  DataHistory history(const SensorPtr& sensor) { return ZamrelLinkReader(*manager).history(sensor); }

  // The feeder ends before the board it feeds.
  void TearDown() override {
    stop_feed = true;
    if (feeder.joinable()) feeder.join();
    if (manager) {
      manager->running = false;
      manager->wait_for_background_threads();
    }
  }

  // Sends `pairs` readings of both sensors, a few to each write, from a
  // thread of its own: voltage k and current 1000 + k for the k-th pair.
  void feed_pairs(int pairs) {
    feeder = std::thread([pairs, this] {
      constexpr int kPerWrite = 8;
      for (int k = 0; k < pairs && !stop_feed;) {
        std::string bytes;
        for (int n = 0; n < kPerWrite && k < pairs; ++n, ++k) {
          bytes += data_line("Voltage", k) + data_line("Current", 1000 + k);
        }
        if (!board->send_raw(bytes)) {
          feed_failed = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      fed = true;
    });
  }

  static Values sequence(int count, double first) {
    Values v(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) v[static_cast<std::size_t>(k)] = first + k;
    return v;
  }

  CapturingApp app;
  std::unique_ptr<ZamrelBoardSim> board;
  std::unique_ptr<ZamrelSerialManager> manager;
  SensorPtr voltage, current;
  std::thread feeder;
  std::atomic<bool> fed{false}, feed_failed{false}, stop_feed{false};
};

// The window's copy, kept the way the plot refresh keeps it.
struct Copy {
  void add(const SeriesChunk& chunk) {
    if (chunk.restart) {
      ++restarts;
      time.clear();
      value.clear();
    }
    const auto from = static_cast<std::ptrdiff_t>(chunk.first_new);
    time.insert(time.end(), chunk.history.time.begin() + from, chunk.history.time.end());
    value.insert(value.end(), chunk.history.value.begin() + from, chunk.history.value.end());
    if (chunk.new_count() > 0) ++passes_with_samples;
  }
  Values time, value;
  int restarts = 0;
  int passes_with_samples = 0;
};

TEST_F(HoldsDuringARun, RefreshCopyGathersExactlyWhatTheBoardSent) {
  board = quiet_board();
  scan();
  start_run();
  constexpr int kPairs = 1500;
  feed_pairs(kPairs);

  ZamrelHistoryCursor voltage_cursor, current_cursor;
  Copy v, i;
  const bool complete = app.pump_until(
      [&] {
        const ZamrelRefreshCopy fresh = ZamrelLinkReader(*manager).copy_new(voltage_cursor, current_cursor);
        EXPECT_EQ(fresh.voltage_sensor, voltage);
        EXPECT_EQ(fresh.current_sensor, current);
        v.add(fresh.voltage);
        i.add(fresh.current);
        return feed_failed || (v.value.size() >= kPairs && i.value.size() >= kPairs);
      },
      120);
  ASSERT_FALSE(feed_failed);
  ASSERT_TRUE(complete) << v.value.size() << " " << i.value.size();

  EXPECT_EQ(v.value, sequence(kPairs, 0));
  EXPECT_EQ(i.value, sequence(kPairs, 1000));
  // The copies are the histories, times included, and were taken piece by
  // piece while the data thread was appending.
  EXPECT_EQ(v.time, history(voltage).time);
  EXPECT_EQ(i.time, history(current).time);
  EXPECT_TRUE(std::is_sorted(v.time.begin(), v.time.end()));
  EXPECT_EQ(v.restarts, 1);
  EXPECT_EQ(i.restarts, 1);
  EXPECT_GT(v.passes_with_samples, 1);
}

// A scan replaces the records while the refresh goes on: the copy starts
// over on the new record and is its history again. The board is swapped for
// another one, already streaming, on a port of its own; a scan during the
// run keeps the lost board's records, so the swap comes between two runs
// whose second keeps the histories, and the scan drops the first board's
// records.
TEST_F(HoldsDuringARun, RefreshCopyStartsOverWhenAScanReplacesTheRecords) {
  board = start_board();
  auto ports = std::make_shared<ChangingPorts>();
  ports->set({board->device_path()});
  scan(ports);
  start_run();
  ZamrelHistoryCursor voltage_cursor, current_cursor;
  Copy v, i;
  SensorPtr copied_from;
  auto refresh = [&] {
    const ZamrelRefreshCopy fresh = ZamrelLinkReader(*manager).copy_new(voltage_cursor, current_cursor);
    if (fresh.voltage_sensor) copied_from = fresh.voltage_sensor;
    v.add(fresh.voltage);
    i.add(fresh.current);
  };
  ASSERT_TRUE(app.pump_until(
      [&] {
        refresh();
        return v.value.size() >= 20;
      },
      60));

  const SensorPtr old_voltage = voltage;
  ZamrelBoardSimOptions other;
  other.uuid = "C0FFEE";
  auto replacement = start_board(other);
  start_streaming(*replacement);
  board->vanish();
  ASSERT_TRUE(app.pump_until(
      [&] {
        refresh();
        return !app.lost_ports.empty();
      },
      60));
  manager->stop_data_collection();
  ports->set({replacement->device_path()});
  app.scan_enables = 0;
  manager->start_scan();
  ASSERT_TRUE(app.pump_until(
      [&] {
        refresh();
        return app.scan_enables > 0;
      },
      60));
  manager->start_data_collection();
  const SensorPtr new_voltage = manager->get_voltage_sensor();
  ASSERT_TRUE(new_voltage);
  ASSERT_NE(new_voltage, old_voltage);
  ASSERT_TRUE(app.pump_until(
      [&] {
        refresh();
        return copied_from == new_voltage && v.value.size() >= 20;
      },
      60));
  EXPECT_EQ(v.restarts, 2);
  const DataHistory h = history(new_voltage);
  ASSERT_LE(v.value.size(), h.value.size());
  EXPECT_TRUE(std::equal(v.value.begin(), v.value.end(), h.value.begin()));
  EXPECT_TRUE(std::equal(v.time.begin(), v.time.end(), h.time.begin()));
}

// The last run's data thread may still be in its pass, holding bytes it read
// before Stop, when Start clears the histories: those readings must not turn
// up in the new run.
TEST_F(HoldsDuringARun, RunResetLeavesEmptyHistoriesAndTheNextSamplesBelongToTheNewRun) {
  board = quiet_board();
  auto backend = std::make_shared<StallingBackend>(board->device_path());
  scan(backend);
  ASSERT_TRUE(backend->last);
  start_run();
  ASSERT_TRUE(board->send_raw(data_line("Voltage", 1) + data_line("Current", 1001)));
  ASSERT_TRUE(app.pump_until([&] { return history(current).value.size() == 1; }, 30));

  backend->last->stall_next = true;
  ASSERT_TRUE(board->send_raw(data_line("Voltage", 1) + data_line("Current", 1001)));
  ASSERT_TRUE(app.pump_until([&] { return backend->last->stalled.load(); }, 30));
  manager->stop_data_collection();

  ZamrelHistoryCursor voltage_cursor, current_cursor;
  Copy v, i;
  manager->clear_histories();
  EXPECT_TRUE(history(voltage).value.empty());
  EXPECT_TRUE(history(current).value.empty());
  const double start = monotonic_seconds();
  manager->start_data_collection();
  ASSERT_TRUE(board->wait_for_command("START!", 10, 2));
  feed_pairs(200);
  ASSERT_TRUE(app.pump_until(
      [&] {
        const ZamrelRefreshCopy fresh = ZamrelLinkReader(*manager).copy_new(voltage_cursor, current_cursor);
        v.add(fresh.voltage);
        i.add(fresh.current);
        return feed_failed || (fed && v.value.size() >= 200 && i.value.size() >= 200);
      },
      120));
  ASSERT_FALSE(feed_failed);
  EXPECT_EQ(v.value, sequence(200, 0));
  EXPECT_EQ(i.value, sequence(200, 1000));
  // Times count from the new run's start.
  ASSERT_FALSE(v.time.empty());
  EXPECT_GE(v.time.front(), 0.0);
  EXPECT_LE(v.time.back(), monotonic_seconds() - start);
  EXPECT_EQ(v.value, history(voltage).value);
}

TEST_F(HoldsDuringARun, CaptureMeansAreThoseOfTheLatestSamplesOfEachSensor) {
  board = quiet_board();
  scan();
  const double start = monotonic_seconds();
  start_run();

  // Two samples of each are too few for a point.
  ASSERT_TRUE(board->send_raw(data_line("Voltage", 1) + data_line("Current", 2) + data_line("Voltage", 1) +
                              data_line("Current", 2) + "BTN\n"));
  ASSERT_TRUE(app.pump_until([&] { return app.captures.size() == 1; }, 30));
  EXPECT_FALSE(app.captures[0]);

  // Each round: twelve readings of each sensor and a press, in one write;
  // the next round waits for the capture, so the press sees exactly these.
  constexpr int kRounds = 15;
  for (int r = 0; r < kRounds; ++r) {
    // A board's presses are taken at most once every 0.1 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    std::string bytes;
    for (int k = 0; k < 12; ++k) bytes += data_line("Voltage", 100 * r + k) + data_line("Current", 5000 + 10 * r + k);
    ASSERT_TRUE(board->send_raw(bytes + "BTN\n"));
    ASSERT_TRUE(app.pump_until([&] { return app.captures.size() == std::size_t(r) + 2; }, 30)) << r;
    const std::optional<ZamrelCapturedPoint>& point = app.captures.back();
    ASSERT_TRUE(point) << r;
    // The last ten of twelve: k = 2 .. 11.
    EXPECT_DOUBLE_EQ(point->voltage, 100 * r + 6.5) << r;
    EXPECT_DOUBLE_EQ(point->current, 5000 + 10 * r + 6.5) << r;
    EXPECT_GE(point->time, 0.0);
    EXPECT_LE(point->time, monotonic_seconds() - start);
  }
  EXPECT_EQ(history(voltage).value.size(), 2u + 12u * kRounds);
}

TEST_F(HoldsDuringARun, SnapshotHoldsBothHistoriesUpToOnePass) {
  board = quiet_board();
  scan();
  start_run();
  constexpr int kPairs = 1500;
  feed_pairs(kPairs);

  int snapshots = 0;
  std::size_t last_size = 0;
  ASSERT_TRUE(app.pump_until(
      [&] {
        const ZamrelHistorySnapshot snapshot = ZamrelLinkReader(*manager).snapshot();
        ++snapshots;
        EXPECT_TRUE(snapshot.voltage && snapshot.current);
        if (!snapshot.voltage || !snapshot.current) return true;
        const DataHistory& v = *snapshot.voltage;
        const DataHistory& i = *snapshot.current;
        const int nv = static_cast<int>(v.value.size()), ni = static_cast<int>(i.value.size());
        EXPECT_EQ(v.time.size(), v.value.size());
        EXPECT_EQ(i.time.size(), i.value.size());
        // Each write carries whole pairs, voltage first: one hold sees at
        // most the voltage of a pair whose current is still on its way.
        EXPECT_TRUE(nv == ni || nv == ni + 1) << nv << " " << ni;
        EXPECT_EQ(v.value, sequence(nv, 0));
        EXPECT_EQ(i.value, sequence(ni, 1000));
        EXPECT_TRUE(std::is_sorted(v.time.begin(), v.time.end()));
        EXPECT_GE(v.value.size(), last_size);
        last_size = v.value.size();
        return feed_failed || ni >= kPairs;
      },
      120));
  ASSERT_FALSE(feed_failed);
  EXPECT_GT(snapshots, 2);
}

// The export as the window runs it: the snapshot on the UI thread, the
// workbook written by background work while the data thread goes on.
TEST_F(HoldsDuringARun, ExportWritesTheSnapshotOnAThreadOfItsOwn) {
  board = quiet_board();
  scan();
  start_run();
  feed_pairs(3000);
  ASSERT_TRUE(app.pump_until([&] { return feed_failed || history(current).value.size() >= 500; }, 120));
  ASSERT_FALSE(feed_failed);

  const ZamrelHistorySnapshot snapshot = ZamrelLinkReader(*manager).snapshot();
  ASSERT_TRUE(snapshot.voltage && snapshot.current);
  const DataHistory v = *snapshot.voltage;
  auto table = std::make_shared<ZamrelMonitorTable>(snapshot.voltage, snapshot.current);
  ScratchFolder folder;
  const std::string path = folder.file("run.xlsx");
  auto outcome = std::make_shared<ZamrelWriteOutcome>();
  ZamrelBackgroundWork work([table, path, outcome](ZamrelBackgroundWork::Progress& progress) {
    ZamrelWorkbookWriter writer;
    writer.progress = [&progress](std::size_t done, std::size_t total) {
      progress.done = done;
      progress.total = total;
      return !progress.cancelled;
    };
    *outcome = writer.write(*table, path);
  });
  ASSERT_TRUE(app.pump_until([&] { return work.finished(); }, 120));
  ASSERT_EQ(outcome->status, ZamrelWriteOutcome::Status::written) << outcome->error;

  const std::vector<ReadSheet> sheets = read_xlsx(path);
  ASSERT_EQ(sheets.size(), 1u);
  const nlohmann::json& rows = sheets[0].rows;
  ASSERT_EQ(rows.size(), v.value.size() + 1);
  EXPECT_EQ(rows[0], nlohmann::json({"Time (s)", "Voltage (V)", "Current (mA)"}));
  for (std::size_t k = 0; k < v.value.size(); ++k) {
    const nlohmann::json& row = rows[k + 1];
    ASSERT_EQ(row.size(), 3u) << k;
    EXPECT_NEAR(row[0].get<double>(), v.time[k], 1e-12) << k;  // the writer keeps 16 digits
    EXPECT_EQ(row[1].get<double>(), static_cast<double>(k)) << k;
    // Voltage k was handled between currents k-1 and k: the nearest is one of them.
    const double i = row[2].get<double>();
    EXPECT_TRUE(i == 1000.0 + k || i == 999.0 + k) << k << " " << i;
  }
}

// A board that streams on its own, in steady readings: its unit and rate
// show in what arrives.
TEST_F(HoldsDuringARun, UnitAndResolutionCommandsReachTheBoardAndItsReadingsFollow) {
  ZamrelBoardSimOptions steady;
  steady.noise = 0;
  board = start_board(steady);
  scan();
  start_run();
  auto last_value = [&](const SensorPtr& sensor) {
    const DataHistory h = history(sensor);
    return h.value.empty() ? -1.0 : h.value.back();
  };
  ASSERT_TRUE(app.pump_until([&] { return last_value(voltage) == 3.3 && last_value(current) == 120; }, 30));
  EXPECT_EQ(manager->get_units(voltage), "V");
  EXPECT_EQ(manager->get_units(current), "mA");

  manager->send_unit_command(voltage, "UNIT:MV!", "mV");
  manager->send_unit_command(current, "UNIT:A!", "A");
  EXPECT_TRUE(board->wait_for_command("UNIT:MV!", 10));
  EXPECT_TRUE(board->wait_for_command("UNIT:A!", 10));
  EXPECT_EQ(manager->get_units(voltage), "mV");
  EXPECT_EQ(manager->get_units(current), "A");
  // The board reports in the new units; the histories keep volts and
  // milliamperes, before and after.
  auto last_live = [&](ZamrelSensorKind kind) {
    for (auto it = app.live.rbegin(); it != app.live.rend(); ++it) {
      if (it->type == kind) return it->value.value_or(-1.0);
    }
    return -1.0;
  };
  ASSERT_TRUE(app.pump_until([&] { return last_live(ZamrelSensorKind::voltage) == 3300 && last_live(ZamrelSensorKind::current) == 0.12; }, 30));
  // Once the new unit has come, the old one never comes back.
  app.pump_for(0.3);
  struct UnitChange {
    ZamrelSensorKind type;
    double before, after;
  };
  const UnitChange changes[] = {{ZamrelSensorKind::voltage, 3.3, 3300}, {ZamrelSensorKind::current, 120, 0.12}};
  for (const UnitChange& change : changes) {
    Values live;
    for (const auto& l : app.live) {
      if (l.type == change.type) live.push_back(l.value.value());
    }
    const auto first_new = std::find(live.begin(), live.end(), change.after);
    EXPECT_TRUE(std::all_of(live.begin(), first_new, [&](double x) { return x == change.before; }))
        << sensor_kind_name(change.type);
    EXPECT_TRUE(std::all_of(first_new, live.end(), [&](double x) { return x == change.after; }))
        << sensor_kind_name(change.type);
  }
  for (const UnitChange& change : changes) {
    const Values stored = history(change.type == ZamrelSensorKind::voltage ? voltage : current).value.to_vector();
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [&](double x) { return x == change.before; }))
        << sensor_kind_name(change.type);
  }

  // From 25 readings a second to one every 0.83 s, and back.
  manager->broadcast("RES:BALANCED!");
  ASSERT_TRUE(board->wait_for_command("RES:BALANCED!", 10));
  EXPECT_EQ(board->resolution(), "BALANCED");
  // The readings the board made before the change are in before the window
  // opens, however far behind the link runs.
  const auto made_before = static_cast<std::size_t>(board->data_lines_sent("Voltage"));
  ASSERT_TRUE(app.pump_until([&] { return history(voltage).value.size() >= made_before; }, 30))
      << history(voltage).value.size() << " of " << made_before;
  const std::size_t before = history(voltage).value.size();
  const auto window_start = std::chrono::steady_clock::now();
  app.pump_for(1.5);
  // Three readings in the 1.5 s at 1.2 a second, and the readings of any
  // time a stalled machine adds to the window.
  const double overrun_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - window_start).count() - 1.5;
  const auto allowed = before + 3 + static_cast<std::size_t>(std::ceil(std::max(0.0, overrun_s) * 1.2));
  EXPECT_LE(history(voltage).value.size(), allowed);
  manager->broadcast("RES:FAST!");
  ASSERT_TRUE(board->wait_for_command("RES:FAST!", 10));
  const std::size_t slow = history(voltage).value.size();
  EXPECT_TRUE(app.pump_until([&] { return history(voltage).value.size() >= slow + 10; }, 30));
}

// Every hold at once, as a busy user makes them: three streaming boards, the
// refresh each turn, snapshots, captures, unit commands, Stop and Start, and
// a scan that replaces the records halfway. What each hold sees must stay
// whole throughout.
TEST_F(HoldsDuringARun, AllHoldsTogetherWhileBoardsStreamAndAScanFindsThemAgain) {
  std::vector<std::unique_ptr<ZamrelBoardSim>> boards;
  std::vector<std::string> ports;
  for (const char* uuid : {"A1", "B2", "C3"}) {
    ZamrelBoardSimOptions options;
    options.uuid = uuid;
    boards.push_back(start_board(options));
    ports.push_back(boards.back()->device_path());
  }
  manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(ports));
  app.manager = manager.get();
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 60));
  ASSERT_EQ(manager->get_sensors().size(), 6u);
  manager->clear_histories();
  manager->start_data_collection();

  ZamrelHistoryCursor voltage_cursor, current_cursor;
  Copy v, i;
  SensorPtr copied_from;
  int snapshots = 0, captures = 0;
  std::vector<SensorPtr> before_scan;
  bool millivolts = false;
  app.scan_enables = 0;
  const auto whole = [](const DataHistory& h) {
    return h.time.size() == h.value.size() && std::is_sorted(h.time.begin(), h.time.end());
  };
  // One pass of the refresh; the copy is the start of its record's history.
  const auto refresh = [&] {
    const ZamrelRefreshCopy fresh = ZamrelLinkReader(*manager).copy_new(voltage_cursor, current_cursor);
    if (fresh.voltage_sensor) copied_from = fresh.voltage_sensor;
    v.add(fresh.voltage);
    i.add(fresh.current);
    if (!copied_from) return true;
    const DataHistory h = history(copied_from);
    return whole(h) && v.value.size() <= h.value.size() && std::equal(v.value.begin(), v.value.end(), h.value.begin());
  };
  for (int turn = 0; turn < 600; ++turn) {
    ASSERT_TRUE(refresh()) << turn;
    if (turn % 10 == 0) {
      const ZamrelHistorySnapshot snapshot = ZamrelLinkReader(*manager).snapshot();
      if (snapshot.voltage) ASSERT_TRUE(whole(*snapshot.voltage)) << turn;
      if (snapshot.current) ASSERT_TRUE(whole(*snapshot.current)) << turn;
      ++snapshots;
    }
    const SensorPtr v_sensor = manager->get_voltage_sensor(), i_sensor = manager->get_current_sensor();
    if (turn % 15 == 0 && v_sensor && i_sensor) {
      if (const auto point = ZamrelLinkReader(*manager).capture(v_sensor, i_sensor)) {
        const Values values = history(v_sensor).value.to_vector();
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        EXPECT_TRUE(*lo <= point->voltage && point->voltage <= *hi) << turn;
        ++captures;
      }
    }
    if (turn % 40 == 0 && v_sensor) {
      millivolts = !millivolts;
      try {
        manager->send_unit_command(v_sensor, millivolts ? "UNIT:MV!" : "UNIT:V!", millivolts ? "mV" : "V");
      } catch (const SerialError&) {
        // The scan closed that record's port: the window logs it and goes on.
      }
    }
    if (turn % 150 == 75) {
      manager->stop_data_collection();
      manager->clear_histories();
      voltage_cursor.reset();
      current_cursor.reset();
      manager->start_data_collection();
    }
    if (turn == 300) {
      before_scan = manager->get_sensors();
      manager->start_scan();
    }
    app.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 60));
  // The scan found every board again: the same records, and the copy goes
  // on as the start of the same history.
  EXPECT_EQ(manager->get_sensors(), before_scan);
  const std::size_t copied = v.value.size();
  ASSERT_TRUE(app.pump_until(
      [&] {
        EXPECT_TRUE(refresh());
        return v.value.size() > copied + 20;
      },
      60));
  EXPECT_TRUE(std::find(before_scan.begin(), before_scan.end(), copied_from) != before_scan.end());
  EXPECT_GT(snapshots, 50);
  EXPECT_GT(captures, 10);
  // The first Start and the two before the scan reached every board.
  for (const auto& b : boards) EXPECT_GE(b->command_count("START!"), 3) << b->device_path();
  manager->running = false;
  manager->wait_for_background_threads();
}

}  // namespace
