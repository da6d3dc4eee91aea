#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/link_seam.h"
#include "support/fake_clock.h"
#include "support/recording_app.h"
#include "support/scripted_backend.h"
#include "support/sim_ports.h"

namespace {

using namespace std::string_literals;
using Values = std::vector<double>;

class DataCollection : public ::testing::Test {
 protected:
  void scan(std::vector<ZamrelBoardSim*> boards) {
    std::vector<std::string> ports;
    for (auto* b : boards) ports.push_back(b->device_path());
    backend = std::make_shared<CountingPortsBackend>(ports);
    manager = std::make_unique<ZamrelSerialManager>(app, backend);
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
  }

  // What a scan that missed a board saw: each board's DISCOVERs and INIT
  // lines, and the link's log.
  std::string scan_report(std::vector<ZamrelBoardSim*> boards) const {
    std::string out;
    for (auto* b : boards) {
      out += b->device_path() + ": " + std::to_string(b->discover_count()) + " DISCOVER, " +
             std::to_string(b->init_lines_sent()) + " INIT; ";
    }
    out += "log:";
    for (const std::string& line : app.logs) out += " | " + line;
    return out;
  }

  // One board that sends only what the test gives it, found by a scan.
  std::unique_ptr<ZamrelBoardSim> scan_quiet_board() {
    ZamrelBoardSimOptions quiet;
    quiet.stream = false;
    auto board = start_board(quiet);
    scan({board.get()});
    return board;
  }

  // The run reset's share of the link: every history starts empty.
  void start_run() {
    manager->clear_histories();
    manager->start_data_collection();
  }

  DataHistory history(const SensorPtr& sensor) {
    ZamrelLinkReadGuard link(*manager);
    return sensor ? sensor->data_history : DataHistory{};
  }

  std::size_t samples(const SensorPtr& sensor) { return history(sensor).value.size(); }

  bool wait_for_samples(const SensorPtr& sensor, std::size_t count, double timeout_s) {
    return app.pump_until([&] { return samples(sensor) >= count; }, timeout_s);
  }

  // Sends `bytes` and waits until the link has read them off the port, so
  // that what the board sends next comes in a read of its own.
  ::testing::AssertionResult send_and_see_it_read(ZamrelBoardSim& board, const std::string& bytes) {
    const std::size_t before = backend->bytes_read(board.device_path());
    if (!board.send_raw(bytes)) return ::testing::AssertionFailure() << "the board did not send";
    if (app.pump_until([&] { return backend->bytes_read(board.device_path()) >= before + bytes.size(); }, 10)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the link read " << backend->bytes_read(board.device_path()) - before
                                         << " of the " << bytes.size() << " bytes within 10 s";
  }

  void TearDown() override {
    if (manager) {
      manager->running = false;
      manager->wait_for_background_threads();
    }
  }

  RecordingApp app;
  std::shared_ptr<CountingPortsBackend> backend;
  std::unique_ptr<ZamrelSerialManager> manager;
};

TEST_F(DataCollection, StartAndStopReachEveryBoardAndSamplesCountFromTheStart) {
  ZamrelBoardSimOptions other;
  other.uuid = "C0FFEE";
  auto a = start_board();
  auto b = start_board(other);
  scan({a.get(), b.get()});
  const double before = monotonic_seconds();
  start_run();
  EXPECT_TRUE(a->wait_for_command("START!", 10));
  EXPECT_TRUE(b->wait_for_command("START!", 10));

  SensorPtr voltage = manager->get_voltage_sensor();
  SensorPtr current = manager->get_current_sensor();
  ASSERT_TRUE(wait_for_samples(voltage, 5, 10));
  ASSERT_TRUE(wait_for_samples(current, 5, 10));
  const double elapsed = monotonic_seconds() - before;
  DataHistory h = history(voltage);
  EXPECT_EQ(h.time.size(), h.value.size());
  EXPECT_GT(h.time.front(), 0.0);
  EXPECT_LE(h.time.back(), elapsed);
  EXPECT_TRUE(std::is_sorted(h.time.begin(), h.time.end()));
  EXPECT_NEAR(h.value.back(), 3.3, 0.1);
  {
    ZamrelLinkReadGuard link(*manager);
    EXPECT_EQ(voltage->data, h.value.back());
  }
  ASSERT_FALSE(app.live.empty());
  EXPECT_TRUE(std::any_of(app.live.begin(), app.live.end(), [](const auto& l) { return l.type == ZamrelSensorKind::current; }));

  const int stops_a = a->command_count("STOP!"), stops_b = b->command_count("STOP!");
  manager->stop_data_collection();
  EXPECT_FALSE(manager->running);
  EXPECT_TRUE(a->wait_for_command("STOP!", 10, stops_a + 1));
  EXPECT_TRUE(b->wait_for_command("STOP!", 10, stops_b + 1));
  // The data thread ends at its next look at the flag.
  EXPECT_TRUE(app.pump_until([&] { return manager->background_threads() == 0; }, 10));
}

// A board streaming fast has readings on their way when Stop begins: when
// Stop returns, every DATA line the board sent in the run is a sample, and
// nothing more arrives.
TEST_F(DataCollection, StopReturnsWithEveryLineTheBoardsSentAsASample) {
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 1000;
  ZamrelBoardSimOptions other = fast;
  other.uuid = "C0FFEE";
  other.types = {"Voltage"};
  auto a = start_board(fast);
  auto b = start_board(other);
  scan({a.get(), b.get()});
  start_run();
  SensorPtr voltage = manager->get_voltage_sensor();
  ASSERT_TRUE(wait_for_samples(voltage, 200, 5.0));
  const int stops_a = a->command_count("STOP!"), stops_b = b->command_count("STOP!");
  manager->stop_data_collection();
  ASSERT_TRUE(a->wait_for_command("STOP!", 10, stops_a + 1));
  ASSERT_TRUE(b->wait_for_command("STOP!", 10, stops_b + 1));
  // Stop waits a bounded time for the data thread's last pass; on a machine
  // loaded far past its processors (the sanitizer trees) that pass may end
  // just after it.
  EXPECT_TRUE(app.pump_until([&] { return manager->background_threads() == 0; }, 10.0));

  std::map<std::string, std::size_t> kept;
  for (const SensorPtr& sensor : manager->get_sensors()) kept[sensor->uid] = samples(sensor);
  const std::map<std::string, std::size_t> sent = {
      {"B7E2_Voltage", static_cast<std::size_t>(a->data_lines_sent("Voltage"))},
      {"B7E2_Current", static_cast<std::size_t>(a->data_lines_sent("Current"))},
      {"C0FFEE_Voltage", static_cast<std::size_t>(b->data_lines_sent("Voltage"))},
  };
  EXPECT_EQ(kept, sent);
  EXPECT_EQ(a->data_lines_dropped() + b->data_lines_dropped(), 0);
  app.pump_for(0.2);
  for (const SensorPtr& sensor : manager->get_sensors()) EXPECT_EQ(samples(sensor), kept[sensor->uid]);
}

struct LineCase {
  const char* name;
  std::vector<std::string> chunks;  // each read by the link before the next is sent
  Values voltage;
  Values current;
  int presses;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// A Voltage line of `length` bytes before its line feed, padded in a field
// that nothing reads.
std::string padded_line(int reading, std::size_t length) {
  std::string line = "D;T:Voltage;V:" + std::to_string(reading) + ";X:";
  line += std::string(length - line.size() - 1, 'p') + "!";
  return line + "\n";
}

class Lines : public DataCollection, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, BecomeSamplesOfTheirSensor) {
  const LineCase& c = GetParam();
  ZamrelBoardSimOptions quiet;
  quiet.stream = false;
  quiet.types = {"Voltage"};
  quiet.units = {"V"};
  auto board = start_board(quiet);
  ZamrelBoardSimOptions current_board = quiet;
  current_board.uuid = "C0FFEE";
  current_board.types = {"Current"};
  current_board.units = {"mA"};
  // Lines for the Current sensor go to a board that has one; the first board
  // has none, so its own Current lines find no record.
  auto other = start_board(current_board);
  scan({board.get(), other.get()});
  ASSERT_TRUE(manager->get_voltage_sensor() && manager->get_current_sensor())
      << "the scan missed a board: " << scan_report({board.get(), other.get()});
  start_run();
  ASSERT_TRUE(board->wait_for_command("START!", 10));

  for (std::size_t k = 0; k < c.chunks.size(); ++k) ASSERT_TRUE(send_and_see_it_read(*board, c.chunks[k])) << k;
  ASSERT_TRUE(other->send_raw("D;T:Current;V:7!\n"));  // a marker that the other port is served too
  SensorPtr voltage = manager->get_voltage_sensor();
  SensorPtr current = manager->get_current_sensor();
  // The button presses are posted after the pass that stored the samples.
  EXPECT_TRUE(app.pump_until(
      [&] { return samples(voltage) >= c.voltage.size() && samples(current) >= 1 && app.button_presses >= c.presses; },
      10))
      << "within 10 s: " << samples(voltage) << " Voltage samples, " << samples(current) << " Current, "
      << app.button_presses << " presses";
  app.pump_for(0.1);

  EXPECT_EQ(history(voltage).value, c.voltage);
  Values expected_current = c.current;
  expected_current.push_back(7);
  EXPECT_EQ(history(current).value, expected_current);
  EXPECT_EQ(app.button_presses, c.presses);
  const DataHistory h = history(voltage);
  EXPECT_TRUE(std::is_sorted(h.time.begin(), h.time.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        LineCase{"Valid", {"D;T:Voltage;V:3.301!\n"}, {3.301}, {}, 0},
        LineCase{"MissingReadingIsZero", {"D;T:Voltage!\n"}, {0.0}, {}, 0},
        // A reading that is not a number loses its own line only.
        LineCase{"EmptyReadingIsDropped", {"D;T:Voltage;V:!\nD;T:Voltage;V:2!\n"}, {2}, {}, 0},
        LineCase{"WordIsDropped", {"D;T:Voltage;V:abc!\nD;T:Voltage;V:4!\nD;T:Voltage;V:5!\n"}, {4, 5}, {}, 0},
        LineCase{"BlankBeforeTheNumber", {"D;T:Voltage;V: 3.3!\n"}, {3.3}, {}, 0},
        LineCase{"TypeWithABlank", {"D;T: Voltage;V:3.3!\nD;T:Voltage;V:1!\n"}, {1}, {}, 0},
        LineCase{"TypeInLowerCase", {"D;T:voltage;V:1!\nD;T:Voltage;V:2!\n"}, {2}, {}, 0},
        LineCase{"CarriageReturns", {"D;T:Voltage;V:1!\r\nD;T:Voltage;V:2!\r\n"}, {1, 2}, {}, 0},
        LineCase{"EmptyAndBlankLines", {"\n   \n\t\r\nD;T:Voltage;V:1!\n"}, {1}, {}, 0},
        LineCase{"SplitAcrossTwoReads", {"D;T:Volt", "age;V:4!\n"}, {4}, {}, 0},
        LineCase{"ThreeLinesInOneRead", {"D;T:Voltage;V:1!\nD;T:Voltage;V:2!\nD;T:Voltage;V:3!\n"}, {1, 2, 3}, {}, 0},
        LineCase{"TypeTheBoardLacks", {"D;T:Current;V:1!\nD;T:Voltage;V:2!\n"}, {2}, {}, 0},
        LineCase{"InitAndUnknownLines", {"I;UUID:X;T:Voltage!\nOK\nD;T:Voltage;V:1!\n"}, {1}, {}, 0},
        // Two presses in one pass: the board's presses are taken once a refresh.
        LineCase{"ButtonLines", {"BTN\nBTN!\nD;T:Voltage;V:1!\n"}, {1}, {}, 1},
        LineCase{"BytesThatDoNotDecode",
                 {"D;T:Volt\xff"
                  "age;V:6!\n"},
                 {6},
                 {},
                 0},
        // A NUL is a character like any other: it ends no text, and the lines
        // around it arrive whole; a line that starts with one has no kind.
        LineCase{"NulBytes", {"\0\0\nD;T:Voltage;V:1!\n\0D;T:Voltage;V:8!\nD;T:Voltage;V:2!\n"s}, {1, 2}, {}, 0},
        // Overlong forms, a surrogate, a code point past U+10FFFF, stray
        // continuation bytes and a character cut short by a line feed: each
        // is dropped without taking the bytes behind it.
        LineCase{"InvalidUtf8",
                 {"\xc1\x81"
                  "D;T:Voltage;V:1!\n"
                  "D;T:Voltage;V:\xed\xa0\x80"
                  "2!\n"
                  "\xf4\x90\x80\x80"
                  "D;T:Voltage;V:3!\n"
                  "\x80\xbf"
                  "D;T:Voltage;V:4\xe0\x80\xaf!\n"
                  "D;T:Voltage;V:5!\xe2\x82\n"},
                 {1, 2, 3, 4, 5},
                 {},
                 0},
        LineCase{"CharacterCutShortAtTheEndOfARead", {"D;T:Voltage;V:5!\xe2", "\nD;T:Voltage;V:6!\n"}, {5, 6}, {}, 0},
        // Text past the bound is not a line, however it ends.
        LineCase{"VeryLongLineEndingLikeAReading",
                 {std::string(5000, 'z') + "D;T:Voltage;V:9!\nD;T:Voltage;V:1!\n"},
                 {1},
                 {},
                 0},
        LineCase{"VeryLongLineInPieces",
                 {std::string(3000, 'z'), std::string(3000, 'z') + "D;T:Voltage;V:9!", "\nD;T:Voltage;V:1!\n"},
                 {1},
                 {},
                 0},
        LineCase{
            "LongestLineThatFits",
            {padded_line(5, ZamrelLineBuffer::kMaxUnfinished) + padded_line(6, ZamrelLineBuffer::kMaxUnfinished + 1)},
            {5},
            {},
            0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(DataCollection, TwoBoardsWithVoltageKeepTheirReadingsApart) {
  ZamrelBoardSimOptions first;
  first.stream = false;
  first.types = {"Voltage"};
  first.units = {"V"};
  ZamrelBoardSimOptions second = first;
  second.uuid = "C0FFEE";
  auto a = start_board(first);
  second.answer_after = a.get();
  auto b = start_board(second);
  scan({a.get(), b.get()});
  auto sensors = manager->get_sensors();
  ASSERT_EQ(sensors.size(), 2u);
  ASSERT_EQ(sensors[0]->port_name, a->device_path());
  start_run();
  ASSERT_TRUE(b->wait_for_command("START!", 10));
  a->send_raw("D;T:Voltage;V:1!\n");
  b->send_raw("D;T:Voltage;V:2!\nD;T:Voltage;V:3!\n");
  ASSERT_TRUE(app.pump_until([&] { return samples(sensors[0]) == 1 && samples(sensors[1]) == 2; }, 10));
  EXPECT_EQ(history(sensors[0]).value, Values{1});
  EXPECT_EQ(history(sensors[1]).value, (Values{2, 3}));
}

TEST_F(DataCollection, ScanDuringARunKeepsTheRecordsAndTheRunGoesOn) {
  auto board = start_board();
  scan({board.get()});
  SensorPtr old_voltage = manager->get_voltage_sensor();
  start_run();
  ASSERT_TRUE(wait_for_samples(old_voltage, 3, 10));
  app.scan_enables = 0;
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
  EXPECT_TRUE(manager->running);
  SensorPtr new_voltage = manager->get_voltage_sensor();
  ASSERT_TRUE(new_voltage);
  EXPECT_EQ(new_voltage, old_voltage);
  // The board still streams from the first START into the same record.
  const std::size_t before = samples(new_voltage);
  EXPECT_TRUE(wait_for_samples(new_voltage, before + 3, 10));
  EXPECT_EQ(board->command_count("START!"), 1);
  const int stops = board->command_count("STOP!");
  manager->stop_data_collection();
  EXPECT_TRUE(board->wait_for_command("STOP!", 10, stops + 1));
}

// Two boards in different units: each board's readings reach the live
// values under its own UUID, as sent and as stored, in the order it sent them.
TEST_F(DataCollection, LiveValuesComeOfEveryBoardUnderItsUuid) {
  ZamrelBoardSimOptions first;
  first.stream = false;
  ZamrelBoardSimOptions second = first;
  second.uuid = "C0FFEE";
  second.units = {"mV", "A"};
  auto a = start_board(first);
  second.answer_after = a.get();
  auto b = start_board(second);
  scan({a.get(), b.get()});
  start_run();
  ASSERT_TRUE(b->wait_for_command("START!", 5.0));
  ASSERT_TRUE(b->send_raw("D;T:Voltage;V:3301.9!\nD;T:Current;V:0.12!\n"));
  ASSERT_TRUE(a->send_raw("D;T:Voltage;V:3.29!\nD;T:Current;V:120!\n"));
  ASSERT_TRUE(b->send_raw("D;T:Voltage;V:3302.5!\n"));
  auto sensors = manager->get_sensors();
  ASSERT_EQ(sensors.size(), 4u);
  ASSERT_TRUE(app.pump_until([&] { return samples(sensors[1]) == 1 && samples(sensors[2]) == 2; }, 5.0));
  // The live values are posted after the samples are stored. A value the
  // window has not taken yet gives way to a newer one of the same sensor:
  // each sensor's values come in order, ending with its newest.
  auto newest_of_each = [&] {
    std::map<std::pair<std::string, ZamrelSensorKind>, double> newest;
    for (const auto& l : app.live) newest[{l.uuid, l.type}] = l.value.value_or(-1);
    return newest.size() == 4 && newest[{"C0FFEE", ZamrelSensorKind::voltage}] == 3302.5;
  };
  ASSERT_TRUE(app.pump_until(newest_of_each, 10));
  app.pump_for(0.1);
  struct Live {
    ZamrelSensorKind type;
    double reading, stored;
  };
  const std::map<std::string, std::vector<Live>> wanted = {
      {"B7E2", {{ZamrelSensorKind::voltage, 3.29, 3.29}, {ZamrelSensorKind::current, 120, 120}}},
      {"C0FFEE",
       {{ZamrelSensorKind::voltage, 3301.9, 3.3019},
        {ZamrelSensorKind::current, 0.12, 120},
        {ZamrelSensorKind::voltage, 3302.5, 3.3025}}},
  };
  for (const auto& [uuid, lives] : wanted) {
    SCOPED_TRACE(uuid);
    std::vector<RecordingApp::Live> got;
    for (const auto& l : app.live) {
      if (l.uuid == uuid) got.push_back(l);
    }
    for (const ZamrelSensorKind kind : {ZamrelSensorKind::voltage, ZamrelSensorKind::current}) {
      std::size_t next = 0;  // in `lives`
      for (const auto& l : got) {
        if (l.type != kind) continue;
        while (next < lives.size() && (lives[next].type != kind || lives[next].reading != l.value)) ++next;
        ASSERT_LT(next, lives.size()) << "a live value out of order or never sent: " << l.value.value_or(-1);
        ASSERT_TRUE(l.stored);
        EXPECT_DOUBLE_EQ(*l.stored, lives[next].stored);
        ++next;
      }
    }
  }
  // Still stored, in volts like every history.
  const Values second_voltage = history(sensors[2]).value.to_vector();
  ASSERT_EQ(second_voltage.size(), 2u);
  EXPECT_DOUBLE_EQ(second_voltage[0], 3.3019);
  EXPECT_DOUBLE_EQ(second_voltage[1], 3.3025);
}

// A board's unit, a reading in it, and what is stored, before and after the
// unit is changed during the run: histories hold volts and milliamperes,
// the live value shows the reading as the board sent it.
struct UnitChangeCase {
  const char* name;
  const char* type;
  std::vector<std::string> units;  // the board's units for Voltage, Current
  const char* command;
  const char* new_unit;
  double before, after;  // the readings, before and after the change
  double stored_before, stored_after;
};

void PrintTo(const UnitChangeCase& c, std::ostream* os) { *os << c.name; }

class UnitChange : public DataCollection, public ::testing::WithParamInterface<UnitChangeCase> {};

TEST_P(UnitChange, StoresEveryReadingInVoltsOrMilliamperes) {
  const UnitChangeCase& c = GetParam();
  ZamrelBoardSimOptions quiet;
  quiet.stream = false;
  quiet.units = c.units;
  auto board = start_board(quiet);
  scan({board.get()});
  SensorPtr sensor = std::string(c.type) == "Voltage" ? manager->get_voltage_sensor() : manager->get_current_sensor();
  ASSERT_TRUE(sensor) << scan_report({board.get()});
  start_run();
  ASSERT_TRUE(board->wait_for_command("START!", 5.0));
  const std::string prefix = std::string("D;T:") + c.type + ";V:";
  ASSERT_TRUE(board->send_raw(prefix + std::to_string(c.before) + "!\n"));
  ASSERT_TRUE(wait_for_samples(sensor, 1, 5.0));
  manager->send_unit_command(sensor, c.command, c.new_unit);
  ASSERT_TRUE(board->wait_for_command(c.command, 5.0));
  ASSERT_TRUE(board->send_raw(prefix + std::to_string(c.after) + "!\n"));
  ASSERT_TRUE(wait_for_samples(sensor, 2, 5.0));
  app.pump_until([&] { return app.live.size() >= 2; }, 10);  // posted after the samples are stored

  const Values stored = history(sensor).value.to_vector();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_DOUBLE_EQ(stored[0], c.stored_before);
  EXPECT_DOUBLE_EQ(stored[1], c.stored_after);
  Values live;
  for (const auto& l : app.live) live.push_back(l.value.value());
  EXPECT_EQ(live, (Values{std::stod(std::to_string(c.before)), std::stod(std::to_string(c.after))}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitChange,
    ::testing::Values(
        UnitChangeCase{"VoltsToMillivolts", "Voltage", {"V", "mA"}, "UNIT:MV!", "mV", 4.127, 4127.5, 4.127, 4.1275},
        UnitChangeCase{"MillivoltsToVolts", "Voltage", {"mV", "mA"}, "UNIT:V!", "V", 4127.5, 4.127, 4.1275, 4.127},
        UnitChangeCase{"MilliamperesToAmperes", "Current", {"V", "mA"}, "UNIT:A!", "A", 120.5, 0.1215, 120.5, 121.5},
        UnitChangeCase{"AmperesToMilliamperes", "Current", {"V", "A"}, "UNIT:MA!", "mA", 0.1215, 120.5, 121.5, 120.5}),
    [](const ::testing::TestParamInfo<UnitChangeCase>& info) { return std::string(info.param.name); });

// A device that streams without line feeds: the unfinished text stays small,
// the discarding is logged once, and the first whole line after a line feed
// is a sample again.
TEST_F(DataCollection, TextWithoutLineFeedsIsBoundedAndReportedOncePerRun) {
  auto board = scan_quiet_board();
  SensorPtr voltage = manager->get_voltage_sensor();
  const std::string line =
      "[WARNING] Discarding text from " + board->device_path() + " that runs past 1024 bytes without a line feed";
  for (int run = 0; run < 2; ++run) {
    start_run();
    ASSERT_TRUE(board->wait_for_command("START!", 5.0, run + 1)) << run;
    const std::string block(4000, 'z');
    for (int i = 0; i < 15; ++i) {
      ASSERT_TRUE(board->send_raw(block)) << run << ' ' << i;
      ZamrelLinkReadGuard link(*manager);
      EXPECT_LE(link.port_connections().find(board->device_path())->buffer.text().size(),
                ZamrelLineBuffer::kMaxUnfinished);
    }
    ASSERT_TRUE(board->send_raw("zzz\nD;T:Voltage;V:" + std::to_string(run + 1) + "!\n")) << run;
    ASSERT_TRUE(wait_for_samples(voltage, 1, 5.0)) << run;
    app.pump_until([&] { return app.count_logs(line) >= run + 1; }, 10);
    app.pump_for(0.05);  // and no second report of the run follows
    EXPECT_EQ(history(voltage).value, Values{double(run + 1)});
    EXPECT_EQ(app.count_logs(line), run + 1) << ::testing::PrintToString(app.logs);
    manager->stop_data_collection();
  }
}

TEST_F(DataCollection, CharacterSplitAcrossTwoReadsArrivesWhole) {
  auto board = scan_quiet_board();
  start_run();
  ASSERT_TRUE(board->wait_for_command("START!", 5.0));
  ASSERT_TRUE(send_and_see_it_read(*board, "D;T:Voltage;V:2;N:\xe2\x82"));
  // The read is stored in the line buffer by the same pass, under the lock.
  auto unfinished = [&] {
    ZamrelLinkReadGuard link(*manager);
    return link.port_connections().find(board->device_path())->buffer.text();
  };
  EXPECT_TRUE(app.pump_until([&] { return !unfinished().empty(); }, 10)) << "the first part was never stored";
  EXPECT_EQ(unfinished(), "D;T:Voltage;V:2;N:");
  ASSERT_TRUE(board->send_raw("\xac!\nD;T:Voltage;V:3!\n"));
  SensorPtr voltage = manager->get_voltage_sensor();
  ASSERT_TRUE(wait_for_samples(voltage, 2, 5.0));
  EXPECT_EQ(history(voltage).value, (Values{2, 3}));
}

// The data thread on a fake clock, against scripted boards registered as a
// scan registers them: when a board sends, fails or hangs up is exact, and a
// second of the run passes in no time.
class DataCollectionOnFakeClock : public ::testing::Test {
 protected:
  struct Board {
    std::string port_name;
    std::shared_ptr<ScriptedSerialPort> port;
    SensorPtr voltage, current;
  };

  // A board with a Voltage and a Current sensor; answer n is what it does
  // after the n-th START.
  Board add_board(const std::string& uuid, std::vector<PortAnswer> answers) {
    Board board{"scripted-" + uuid, std::make_shared<ScriptedSerialPort>(*clock, "START!", std::move(answers)), {}, {}};
    board.voltage = std::make_shared<ZamrelSensor>(board.port_name, uuid + "_Voltage", ZamrelSensorKind::voltage, board.port);
    board.current = std::make_shared<ZamrelSensor>(board.port_name, uuid + "_Current", ZamrelSensorKind::current, board.port);
    ZamrelLinkSeam link(*manager);
    link.port_connections().set(board.port_name, PortConnection{board.port, {}, uuid});
    link.sensors().set(board.voltage->uid, board.voltage);
    link.sensors().set(board.current->uid, board.current);
    return board;
  }

  void start_run() {
    manager->clear_histories();
    manager->start_data_collection();
  }

  std::vector<double> values(const SensorPtr& sensor) {
    ZamrelLinkReadGuard link(*manager);
    return sensor->data_history.value.to_vector();
  }

  void TearDown() override {
    manager->running = false;
    manager->wait_for_background_threads();
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
  RecordingApp app;
  std::unique_ptr<ZamrelSerialManager> manager = std::make_unique<ZamrelSerialManager>(app, backend, clock);
};

// Readings of both sensors from `from` to `to` seconds after START, one pair
// every `step` seconds, the k-th reading being k.
PortAnswer readings(double from, double to, double step) {
  PortAnswer answer;
  int k = 1;
  for (double t = from; t <= to + 1e-9; t += step, ++k) {
    const std::string v = std::to_string(k);
    answer.push_back({PortStep::Kind::bytes, t, "D;T:Voltage;V:" + v + "!\nD;T:Current;V:" + v + "!\n"});
  }
  return answer;
}

TEST_F(DataCollectionOnFakeClock, BoardThatVanishesLeavesTheOthersStreaming) {
  PortAnswer leaving = readings(0.02, 0.30, 0.02);  // 15 readings, then gone
  leaving.push_back({PortStep::Kind::hang_up, 0.35, {}});
  Board gone = add_board("GONE", {leaving});
  Board stay = add_board("STAY", {readings(0.02, 3.0, 0.02)});
  // The data thread stands still at each hold while the test looks.
  clock->hold_at(1.0);
  start_run();
  clock->wait_until(1.0);
  const std::size_t stay_count = values(stay.voltage).size();
  EXPECT_EQ(values(gone.voltage).size(), 15u);
  clock->hold_at(1.5);
  clock->wait_until(1.5);
  EXPECT_EQ(values(gone.voltage).size(), 15u);
  EXPECT_GT(values(stay.voltage).size(), stay_count + 5);
  clock->release();
  app.pump();
  // Reported once; the records stay until the next scan, but only the board
  // that still answers counts as connected.
  EXPECT_EQ(app.count_logs("[WARNING] Lost connection to scripted-GONE (GONE)"), 1);
  EXPECT_EQ(app.lost_ports, std::vector<std::string>{"scripted-GONE GONE"});
  EXPECT_EQ(manager->get_sensors().size(), 4u);
  manager->_update_connection_status_now();
  ASSERT_FALSE(app.statuses.empty());
  EXPECT_TRUE(app.statuses.back().connected);
  EXPECT_EQ(app.statuses.back().voltage, 1);
  EXPECT_EQ(app.statuses.back().current, 1);
  manager->stop_data_collection();
  EXPECT_EQ(count_writes(*stay.port, "STOP!\n"), 1);

  // A new scan afterwards finds the board that is left.
  backend->add(gone.port_name, gone.port);
  backend->add(stay.port_name,
               std::make_shared<ScriptedSerialPort>(
                   *clock, "DISCOVER!", std::vector<PortAnswer>{answer_with_line("I;UUID:STAY;T:Voltage,Current!")}));
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 30));
  ASSERT_EQ(manager->get_sensors().size(), 2u);
  EXPECT_EQ(manager->get_sensors()[0]->uid, "STAY_Voltage");
}

TEST_F(DataCollectionOnFakeClock, LinesOfOneReadShareThePassAndKeepTheirOrder) {
  Board board =
      add_board("B7E2", {{{PortStep::Kind::bytes, 0.05, "D;T:Voltage;V:1!\nD;T:Voltage;V:2!\nD;T:Voltage;V:3!\n"},
                          {PortStep::Kind::bytes, 0.5, "D;T:Voltage;V:4!\n"}}});
  start_run();
  clock->wait_until(1.0);
  // The samples are stored during the pass, the live values posted after it.
  ASSERT_TRUE(app.pump_until([&] { return !app.live.empty(); }, 10));
  std::vector<double> times;
  {
    ZamrelLinkReadGuard link(*manager);
    times = board.voltage->data_history.time.to_vector();
  }
  EXPECT_EQ(values(board.voltage), (Values{1, 2, 3, 4}));
  // The fake clock stands still within a pass: one pass, one time.
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], times[2]);
  EXPECT_GT(times[3], times[2]);
  // The window was not there to take them: it is shown the newest.
  std::vector<double> live;
  for (const auto& l : app.live) live.push_back(l.value.value());
  EXPECT_EQ(live, (Values{4}));
}

// However a board presses, at most one press a refresh (0.1 s) is taken, and
// none while the last one taken still waits for the window; Stop says how
// many were left out.
TEST_F(DataCollectionOnFakeClock, PressesAreTakenOnceARefreshAndTheRestCountedAtStop) {
  add_board("B7E2", {{{PortStep::Kind::bytes, 0.05, "BTN\nBTN\nBTN\n"},
                      {PortStep::Kind::bytes, 0.10, "BTN\n"},
                      {PortStep::Kind::bytes, 0.30, "BTN\n"},
                      {PortStep::Kind::bytes, 0.50, "BTN\n"}}});
  clock->hold_at(0.2);
  start_run();
  clock->wait_until(0.2);
  app.pump();
  EXPECT_EQ(app.button_presses, 1);  // three in one pass, and one within 0.1 s of them
  clock->hold_at(0.4);
  clock->wait_until(0.4);
  clock->hold_at(0.6);
  clock->wait_until(0.6);  // the press of 0.3 still waits: the one of 0.5 is left out
  clock->release();
  manager->stop_data_collection();
  app.pump();
  EXPECT_EQ(app.button_presses, 2);
  EXPECT_EQ(app.count_logs("[WARNING] 4 button presses of B7E2 were left out: a board's presses are taken at most "
                           "once every 0.1 s"),
            1);
}

// Reads that fail for a hundred passes in a row, about a second, lose the
// port like a hang-up; shorter trouble is retried silently.
TEST_F(DataCollectionOnFakeClock, ReadsThatKeepFailingLoseThePortShortTroubleIsRetried) {
  // One failure between each two passes, so that the passes fail in a row.
  auto failing = [](int passes, double then_reading_at) {
    PortAnswer answer;
    for (int k = 0; k < passes; ++k) answer.push_back({PortStep::Kind::read_fails, 0.005 + 0.01 * k, {}});
    answer.push_back({PortStep::Kind::bytes, then_reading_at, "D;T:Voltage;V:7!\n"});
    return answer;
  };
  Board brief = add_board("BRIEF", {failing(99, 1.5)});
  Board lasting = add_board("LASTING", {failing(100, 1.5)});
  start_run();
  clock->wait_until(2.0);
  app.pump();
  EXPECT_EQ(values(brief.voltage), std::vector<double>{7});
  EXPECT_TRUE(values(lasting.voltage).empty());
  EXPECT_EQ(app.lost_ports, std::vector<std::string>{"scripted-LASTING LASTING"});
  EXPECT_EQ(app.count_logs("[WARNING] Lost connection to scripted-LASTING (LASTING)"), 1);
  manager->_update_connection_status_now();
  ASSERT_FALSE(app.statuses.empty());
  EXPECT_EQ(app.statuses.back().voltage, 1);
  EXPECT_EQ(app.statuses.back().current, 1);
}

// Stop followed at once by Start: the data thread of the first run must never
// serve the second, even when it has not yet seen the flag go down; what came
// between runs is discarded by the next Start.
TEST_F(DataCollectionOnFakeClock, StopThenStartLeavesOneDataThreadAndDiscardsWhatCameBetweenRuns) {
  // So late on the fake clock that no pass of a run reaches it: it arrives
  // between the runs, once the test itself moves the clock.
  constexpr double kBetweenRuns = 1e9;
  std::vector<PortAnswer> answers(40);
  answers.back() = {{PortStep::Kind::bytes, kBetweenRuns, "D;T:Voltage;V:9!\nBTN\nD;T:Volt"}};
  answers.push_back({{PortStep::Kind::bytes, 0.0, "D;T:Voltage;V:5!\n"}});
  Board board = add_board("B7E2", answers);
  for (int round = 0; round < 20; ++round) {
    start_run();
    manager->running = false;  // Stop without its pause: the tightest interleaving
    start_run();
  }
  // The threads of the earlier runs end at their next pass.
  EXPECT_TRUE(app.pump_until([&] { return manager->background_threads() == 1; }, 10.0))
      << manager->background_threads() << " threads";

  manager->stop_data_collection();
  EXPECT_EQ(count_writes(*board.port, "STOP!\n"), 1);
  EXPECT_TRUE(app.pump_until([&] { return manager->background_threads() == 0; }, 10.0));
  // Between runs: late readings, a button press and half a line.
  clock->sleep_for(std::chrono::seconds(static_cast<long long>(2 * kBetweenRuns)));
  app.pump();
  EXPECT_TRUE(values(board.voltage).empty());
  start_run();
  EXPECT_EQ(count_writes(*board.port, "START!\n"), 41);
  ASSERT_TRUE(app.pump_until([&] { return !values(board.voltage).empty(); }, 10.0));
  clock->wait_until(clock->now() + 0.1);
  app.pump();
  EXPECT_EQ(values(board.voltage), std::vector<double>{5});
  EXPECT_EQ(app.button_presses, 0);
  // The next Start threw away exactly what came between the runs.
  bool discarded = false;
  for (const auto& event : board.port->events()) {
    discarded |=
        event.kind == ScriptedSerialPort::Event::Kind::discard && event.bytes == "D;T:Voltage;V:9!\nBTN\nD;T:Volt";
  }
  EXPECT_TRUE(discarded);
}

}  // namespace
