// The link reader's boards: three simulated boards on real pseudo-terminals,
// found by a real scan in a chosen order (A1 in V and mA, B2 in mV and A, and
// C3 with a Voltage sensor only), each sending readings of its own, read per
// board against the records the scan registered.
#include <gtest/gtest.h>
#include <thread>
#include <chrono>

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/recording_app.h"
#include "support/sim_ports.h"

// A namespace of its own: the room's test files are compiled as one.
namespace link_boards {
namespace {

using Values = std::vector<double>;
using Strings = std::vector<std::string>;

std::string reading_line(const char* type, double v) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, v);
  return std::string("D;T:") + type + ";V:" + std::string(buf, result.ptr) + "!\n";
}

// Reading n of a board, as the board writes it and as the link stores it
// (volts and milliamperes); every number is exact in binary.
struct Reading {
  double sent;
  double stored;
};
Reading voltage_of(const std::string& uuid, int n) {
  if (uuid == "A1") return {1 + 0.5 * n, 1 + 0.5 * n};
  if (uuid == "B2") return {2000 + 250.0 * n, 2 + 0.25 * n};  // millivolts
  return {30.0 + n, 30.0 + n};
}
Reading current_of(const std::string& uuid, int n) {
  if (uuid == "A1") return {100.0 + n, 100.0 + n};
  return {0.25 * (n + 1), 250.0 * (n + 1)};  // amperes
}

Values column(const std::string& uuid, int count, Reading (*of)(const std::string&, int)) {
  Values out;
  for (int n = 0; n < count; ++n) out.push_back(of(uuid, n).stored);
  return out;
}

struct Order {
  const char* name;
  Strings registration;  // the UUIDs in the order their boards register
};
void PrintTo(const Order& order, std::ostream* out) { *out << order.name; }

class LinkBoards : public ::testing::TestWithParam<Order> {
 protected:
  void SetUp() override {
    const ZamrelBoardSim* before = nullptr;
    std::vector<std::string> ports;
    for (const std::string& uuid : GetParam().registration) {
      ZamrelBoardSimOptions options;
      options.uuid = uuid;
      options.stream = false;  // sends only what the test gives it
      if (uuid == "A1") options.units = {"V", "mA"};
      if (uuid == "B2") options.units = {"mV", "A"};
      if (uuid == "C3") options.types = {"Voltage"}, options.units = {"V"};
      options.answer_after = before;  // registers after the board before it
      auto board = start_board(options);
      before = board.get();
      ports.push_back(board->device_path());
      boards[uuid] = std::move(board);
    }
    manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(ports));
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 60));
    ASSERT_EQ(manager->get_sensors().size(), 5u) << ::testing::PrintToString(app.logs);
  }

  void TearDown() override {
    if (!manager) return;
    manager->running = false;
    manager->wait_for_background_threads();
  }

  void start_run() {
    manager->clear_histories();
    manager->start_data_collection();
    for (auto& entry : boards) ASSERT_TRUE(entry.second->wait_for_command("START!", 10)) << entry.first;
  }

  // Readings `from` to `to` - 1 of every board, one write each; returns once
  // the link has stored them all.
  void send_readings(int from, int to) {
    for (auto& [uuid, board] : boards) {
      std::string bytes;
      for (int n = from; n < to; ++n) {
        bytes += reading_line("Voltage", voltage_of(uuid, n).sent);
        if (uuid != "C3") bytes += reading_line("Current", current_of(uuid, n).sent);
      }
      ASSERT_TRUE(board->send_raw(bytes)) << uuid;
    }
    ZamrelLinkReader reader(*manager);
    ASSERT_TRUE(app.pump_until(
        [&] {
          for (const SensorPtr& sensor : reader.sensors()) {
            if (reader.history(sensor).value.size() < static_cast<std::size_t>(to)) return false;
          }
          return true;
        },
        30));
  }

  RecordingApp app;
  std::map<std::string, std::unique_ptr<ZamrelBoardSim>> boards;
  std::unique_ptr<ZamrelSerialManager> manager;
};

// The registry keeps the order of registration; the boards are in UUID
// order whatever it was, each with its own port, records and units; the
// window's pair is still the first Voltage and the first Current sensor
// registered.
TEST_P(LinkBoards, AreInUuidOrderWithTheirOwnSensorsPortsAndUnits) {
  ZamrelLinkReader reader(*manager);
  Strings registered;
  std::map<std::string, SensorPtr> records;
  for (const SensorPtr& sensor : manager->get_sensors()) {
    registered.push_back(sensor->board_uuid());
    records[sensor->uid] = sensor;
  }
  Strings expected_registered;
  for (const std::string& uuid : GetParam().registration) {
    expected_registered.push_back(uuid);
    if (uuid != "C3") expected_registered.push_back(uuid);
  }
  EXPECT_EQ(registered, expected_registered);

  const std::vector<ZamrelBoard> found = reader.boards();
  Strings uuids;
  for (const ZamrelBoard& board : found) uuids.push_back(board.uuid);
  ASSERT_EQ(uuids, (Strings{"A1", "B2", "C3"}));
  const std::map<std::string, std::pair<std::string, std::string>> units = {
      {"A1", {"V", "mA"}}, {"B2", {"mV", "A"}}, {"C3", {"V", ""}}};
  for (const ZamrelBoard& board : found) {
    SCOPED_TRACE(board.uuid);
    EXPECT_EQ(board.port, boards.at(board.uuid)->device_path());
    EXPECT_FALSE(board.port_lost);
    ASSERT_TRUE(board.voltage_sensor());
    EXPECT_EQ(board.voltage_sensor()->uid, board.uuid + "_Voltage");
    EXPECT_EQ(board.channel(ZamrelSensorKind::voltage)->units, units.at(board.uuid).first);
    if (board.uuid == "C3") {
      EXPECT_EQ(board.current_sensor(), nullptr);
      EXPECT_EQ(board.channels.size(), 1u);
    } else {
      ASSERT_TRUE(board.current_sensor());
      EXPECT_EQ(board.current_sensor()->uid, board.uuid + "_Current");
      EXPECT_EQ(board.channel(ZamrelSensorKind::current)->units, units.at(board.uuid).second);
    }
    // The very records the registry holds.
    EXPECT_EQ(board.voltage_sensor(), records.at(board.uuid + "_Voltage"));
    if (board.current_sensor()) EXPECT_EQ(board.current_sensor(), records.at(board.uuid + "_Current"));
  }
  EXPECT_EQ(reader.board("B2")->uuid, "B2");
  EXPECT_FALSE(reader.board("Z9"));

  const Strings& order = GetParam().registration;
  const std::string first_with_current = order[0] == "C3" ? order[1] : order[0];
  EXPECT_EQ(reader.voltage_sensor()->uid, order[0] + "_Voltage");
  EXPECT_EQ(reader.current_sensor()->uid, first_with_current + "_Current");
}

// Copied over many passes, each board's new samples are exactly its own
// readings, none missed or taken twice, whichever board registered first;
// its press averages its own latest samples; its snapshot is its own.
TEST_P(LinkBoards, CopiesCapturesAndSnapshotsAreEachBoardsOwn) {
  start_run();
  ZamrelLinkReader reader(*manager);
  std::map<std::string, ZamrelBoardCursors> cursors;
  ZamrelBoardCursors b2_cursors;  // one board followed on its own
  std::map<std::string, Values> voltages, currents;
  Values b2_voltages;
  constexpr int kRounds = 6, kPerRound = 15;
  for (int r = 0; r < kRounds; ++r) {
    ASSERT_NO_FATAL_FAILURE(send_readings(r * kPerRound, (r + 1) * kPerRound));
    Strings order;
    for (const ZamrelBoardCopy& copy : reader.copy_new(cursors)) {
      order.push_back(copy.board.uuid);
      for (std::size_t k = copy.voltage.first_new; k < copy.voltage.history.value.size(); ++k) {
        voltages[copy.board.uuid].push_back(copy.voltage.history.value[k]);
      }
      for (std::size_t k = copy.current.first_new; k < copy.current.history.value.size(); ++k) {
        currents[copy.board.uuid].push_back(copy.current.history.value[k]);
      }
      if (copy.board.uuid == "C3") EXPECT_FALSE(copy.current.has_samples);
    }
    EXPECT_EQ(order, (Strings{"A1", "B2", "C3"})) << r;
    if (r % 2 == 1) {  // every other round: what arrived over two rounds
      const std::optional<ZamrelBoardCopy> b2 = reader.copy_new("B2", b2_cursors);
      ASSERT_TRUE(b2);
      EXPECT_EQ(b2->board.uuid, "B2");
      for (std::size_t k = b2->voltage.first_new; k < b2->voltage.history.value.size(); ++k) {
        b2_voltages.push_back(b2->voltage.history.value[k]);
      }
    }
  }
  constexpr int kAll = kRounds * kPerRound;
  for (const std::string uuid : {"A1", "B2", "C3"}) {
    SCOPED_TRACE(uuid);
    EXPECT_EQ(voltages[uuid], column(uuid, kAll, voltage_of));
    const Values expected_currents = uuid == std::string("C3") ? Values{} : column(uuid, kAll, current_of);
    EXPECT_EQ(currents[uuid], expected_currents);
    const ZamrelBoard board = *reader.board(uuid);
    EXPECT_EQ(reader.history(board.voltage_sensor()).value.to_vector(), voltages[uuid]);
  }
  EXPECT_EQ(b2_voltages, column("B2", kAll, voltage_of));
  // Nothing new: every chunk is empty.
  for (const ZamrelBoardCopy& copy : reader.copy_new(cursors)) {
    EXPECT_EQ(copy.voltage.new_count(), 0u) << copy.board.uuid;
    EXPECT_EQ(copy.current.new_count(), 0u) << copy.board.uuid;
  }
  EXPECT_FALSE(reader.copy_new("Z9", b2_cursors));

  // The last ten readings of the board's own two sensors.
  for (const std::string uuid : {"A1", "B2"}) {
    const std::optional<ZamrelCapturedPoint> point = reader.capture(uuid);
    ASSERT_TRUE(point) << uuid;
    double v = 0, i = 0;
    for (int n = kAll - 10; n < kAll; ++n) v += voltage_of(uuid, n).stored, i += current_of(uuid, n).stored;
    EXPECT_DOUBLE_EQ(point->voltage, v / 10) << uuid;
    EXPECT_DOUBLE_EQ(point->current, i / 10) << uuid;
    EXPECT_GE(point->time, 0.0);
  }
  EXPECT_FALSE(reader.capture("C3"));  // no Current sensor
  EXPECT_FALSE(reader.capture("Z9"));

  const ZamrelHistorySnapshot b2 = reader.snapshot("B2");
  ASSERT_TRUE(b2.voltage && b2.current);
  EXPECT_EQ(b2.voltage->value.to_vector(), column("B2", kAll, voltage_of));
  EXPECT_EQ(b2.current->value.to_vector(), column("B2", kAll, current_of));
  const ZamrelHistorySnapshot c3 = reader.snapshot("C3");
  ASSERT_TRUE(c3.voltage);
  EXPECT_EQ(c3.voltage->value.to_vector(), column("C3", kAll, voltage_of));
  EXPECT_FALSE(c3.current);
  manager->stop_data_collection();
}

// A board unplugged during a run: its port counts as lost, the others' not.
TEST_P(LinkBoards, ABoardUnpluggedDuringARunHasItsPortLost) {
  start_run();
  boards.at("B2")->vanish();
  ZamrelLinkReader reader(*manager);
  auto lost = [&] {
    std::map<std::string, bool> out;
    for (const ZamrelBoard& board : reader.boards()) out[board.uuid] = board.port_lost;
    return out;
  };
  ASSERT_TRUE(app.pump_until([&] { return lost()["B2"]; }, 30));
  EXPECT_EQ(lost(), (std::map<std::string, bool>{{"A1", false}, {"B2", true}, {"C3", false}}));
  manager->stop_data_collection();
}

// Each press reaches the window with the UUID of the board whose button it
// was, whichever board registered first.
TEST_P(LinkBoards, APressNamesTheBoardWhoseButtonWasPressed) {
  start_run();
  Strings expected;
  for (const char* uuid : {"B2", "A1", "C3", "B2"}) {
    // A board's presses are taken at most once every 0.1 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    ASSERT_TRUE(boards.at(uuid)->press_button()) << uuid;
    expected.push_back(uuid);
    ASSERT_TRUE(app.pump_until([&] { return app.pressed_boards.size() == expected.size(); }, 30)) << uuid;
  }
  EXPECT_EQ(app.pressed_boards, expected);
  manager->stop_data_collection();
}

INSTANTIATE_TEST_SUITE_P(Registrations, LinkBoards,
                         ::testing::Values(Order{"B2ThenA1", {"B2", "A1", "C3"}},
                                           Order{"C3ThenA1ThenB2", {"C3", "A1", "B2"}}),
                         [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace link_boards
