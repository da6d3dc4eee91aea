#include <gtest/gtest.h>

#include <algorithm>

#include "sensors/zamrel_link_read_guard.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/fake_clock.h"
#include "support/recording_app.h"
#include "support/scripted_backend.h"
#include "support/sim_ports.h"

namespace {

// The log tests compare whole lists of lines, so this must equal the manager's separator exactly,
// fifty characters long.
const std::string kRule(50, '=');

class Discovery : public ::testing::Test {
 protected:
  // Scans the given ports and pumps posted calls until the Scan button is
  // enabled again; returns the seconds the scan took.
  double scan(const std::vector<std::string>& ports, double timeout_s = 15) {
    // Each call builds a new manager, so a test about a second scan by the same manager has to
    // call start_scan() itself.
    manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(ports));
    const double start = monotonic_seconds();
    manager->start_scan();
    EXPECT_FALSE(app.scan_enabled);
    // The wait is on a counter that nothing here resets. A second scan in the same test must set
    // scan_enables to 0 first, or the condition holds at once and the checks run too early.
    EXPECT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, timeout_s)) << "scan did not finish";
    return monotonic_seconds() - start;
  }

  std::vector<std::string> sensor_ids() {
    std::vector<std::string> ids;
    for (const auto& s : manager->get_sensors()) ids.push_back(s->uid);
    return ids;
  }

  void TearDown() override {
    if (manager) manager->wait_for_background_threads();
  }

  // Declared before the manager, which is given a reference to it, so it is destroyed after the
  // manager.
  RecordingApp app;
  std::unique_ptr<ZamrelSerialManager> manager;
};

TEST_F(Discovery, BoardThatAnswersAtOnceIsRegisteredInItsFirstAttempt) {
  auto board = start_board();
  const std::string port = board->device_path();
  scan({port});

  // Every DISCOVER the scan wrote is in before its ACK: the first answer
  // was taken, with no second attempt.
  EXPECT_TRUE(board->wait_for_command("ACK!", 10.0));
  EXPECT_EQ(board->discover_count(), 1);

  EXPECT_EQ(sensor_ids(), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));
  auto sensors = manager->get_sensors();
  EXPECT_EQ(sensors[0]->units, "V");
  EXPECT_EQ(sensors[1]->units, "mA");
  EXPECT_EQ(sensors[0]->port_name, port);
  EXPECT_EQ(sensors[0]->serial_obj, sensors[1]->serial_obj);
  EXPECT_EQ(manager->get_voltage_sensor(), sensors[0]);
  EXPECT_EQ(manager->get_current_sensor(), sensors[1]);
  {
    ZamrelLinkReadGuard link(*manager);
    ASSERT_EQ(link.port_connections().size(), 1u);
    EXPECT_EQ(link.port_connections().find(port)->uuid, "B7E2");
    EXPECT_EQ(link.port_connections().find(port)->serial, sensors[0]->serial_obj);
  }

  EXPECT_EQ(app.logs,
            (std::vector<std::string>{kRule, "Starting scan for Voltage/Current sensors...", "Found 1 ports: " + port,
                                      "[SUCCESS] Voltage sensor on " + port, "[SUCCESS] Current sensor on " + port,
                                      kRule, "[SUCCESS] Scan complete: 1 Voltage, 1 Current sensor(s)"}));
  ASSERT_EQ(app.statuses.size(), 1u);
  EXPECT_TRUE(app.statuses[0].connected);
  EXPECT_EQ(app.statuses[0].voltage, 1);
  EXPECT_EQ(app.statuses[0].current, 1);
  EXPECT_EQ(app.dropdown_updates, 1);
  EXPECT_TRUE(app.scan_enabled);
}

// The scan's timing on a fake clock: a scripted device answers each DISCOVER
// with the next answer of its script, and the ten seconds of attempts pass
// in no time.
class DiscoveryOnFakeClock : public ::testing::Test {
 protected:
  static constexpr const char* kPort = "scripted";

  // Scans the one device and pumps posted calls until the Scan button is
  // enabled again; returns the seconds the scan took on the fake clock.
  // Names in `unopenable` are listed before the device and fail to open.
  double scan(std::vector<PortAnswer> answers, const std::vector<std::string>& unopenable = {}) {
    port = std::make_shared<ScriptedSerialPort>(*clock, "DISCOVER!", std::move(answers));
    auto backend = std::make_shared<ScriptedBackend>();
    for (const std::string& name : unopenable) backend->add(name, nullptr);
    backend->add(kPort, port);
    manager = std::make_unique<ZamrelSerialManager>(app, backend, clock);
    manager->start_scan();
    EXPECT_FALSE(app.scan_enabled);
    EXPECT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 30)) << "scan did not finish";
    return clock->now();
  }

  // Valid only after scan(), which creates the port; before that the pointer is null.
  int discovers() { return count_writes(*port, "DISCOVER!\n"); }
  int acks() { return count_writes(*port, "ACK!\n"); }

  std::vector<std::string> sensor_ids() {
    std::vector<std::string> ids;
    for (const auto& s : manager->get_sensors()) ids.push_back(s->uid);
    return ids;
  }

  void TearDown() override {
    if (manager) manager->wait_for_background_threads();
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<ScriptedSerialPort> port;
  RecordingApp app;
  std::unique_ptr<ZamrelSerialManager> manager;
};

// Types and units pair by position, and the exclamation mark ends the line: Voltage gets V,
// Current gets mA.
const char kBoardLine[] = "I;UUID:B7E2;T:Voltage,Current;U:V,mA!";

TEST_F(DiscoveryOnFakeClock, BoardThatAnswersOnlyItsThirdDiscover) {
  const double took = scan({{}, {}, answer_with_line(kBoardLine)});
  EXPECT_EQ(discovers(), 3);
  EXPECT_GE(took, 2.0);
  EXPECT_LT(took, 4.0);
  EXPECT_EQ(manager->get_sensors().size(), 2u);
}

// Neither the worker of a port that fails to open nor the one that got its
// answer waits out the scan's ten seconds: the scan ends within the first
// attempt's second.
TEST_F(DiscoveryOnFakeClock, BoardThatAnswersAtOnceBesideAnUnopenablePortEndsTheScanInItsFirstAttempt) {
  const double took = scan({answer_with_line(kBoardLine)}, {"gone"});
  EXPECT_EQ(discovers(), 1);
  EXPECT_EQ(acks(), 1);
  EXPECT_LT(took, 1.0);
  EXPECT_EQ(sensor_ids(), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));
}

// An empty script never answers, so all ten attempts of about one second run out, giving 10 to 11
// seconds.
TEST_F(DiscoveryOnFakeClock, SilentDeviceGetsAtMostTenDiscoversAndIsClosed) {
  const double took = scan({});
  EXPECT_EQ(discovers(), 10);
  EXPECT_GE(took, 10.0);
  EXPECT_LT(took, 11.0);  // the last attempt's second ends the scan
  EXPECT_EQ(acks(), 0);
  EXPECT_TRUE(manager->get_sensors().empty());
  EXPECT_EQ(app.logs.back(), "[WARNING] Scan complete: No Voltage/Current sensors found.");
  ASSERT_FALSE(app.statuses.empty());
  EXPECT_FALSE(app.statuses.back().connected);
  // Closed by its worker, and nothing written to it after the last attempt.
  const auto events = port->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, ScriptedSerialPort::Event::Kind::close);
}

struct InitCase {
  const char* name;
  std::string init_line;
  std::vector<std::string> ids;
  // Matched to ids by index. An empty optional means the line gave no unit for that type; an empty
  // string means it gave an empty entry.
  std::vector<std::optional<std::string>> units;
  bool acked;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InitCase. Failures then show the case's name.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

// The base fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DiscoveryInit : public DiscoveryOnFakeClock, public ::testing::WithParamInterface<InitCase> {};

// The device answers every DISCOVER with the line, as a board does.
TEST_P(DiscoveryInit, RegistersTheVoltageAndCurrentSensorsOfTheLine) {
  const InitCase& c = GetParam();
  scan(std::vector<PortAnswer>(10, answer_with_line(c.init_line)));
  EXPECT_EQ(acks(), c.acked ? 1 : 0);
  EXPECT_EQ(sensor_ids(), c.ids);
  auto sensors = manager->get_sensors();
  for (std::size_t i = 0; i < sensors.size() && i < c.units.size(); ++i) {
    EXPECT_EQ(manager->get_units(sensors[i]), c.units[i]) << sensors[i]->uid;
  }
  if (c.ids.empty()) {
    EXPECT_EQ(app.logs.back(), "[WARNING] Scan complete: No Voltage/Current sensors found.");
    ZamrelLinkReadGuard link(*manager);
    EXPECT_TRUE(link.port_connections().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, DiscoveryInit,
                         ::testing::Values(
                             // The ACK goes out before the missing UUID is noticed; nothing is kept.
                             InitCase{"VoltageWithoutUuid", "I;T:Voltage!", {}, {}, true},
                             InitCase{"OtherTypesKeepTheirPositions",
                                      "I;UUID:B7E2;T:Voltage,Temperature,Current;U:V,C!",
                                      {"B7E2_Voltage", "B7E2_Current"},
                                      {std::string("V"), std::nullopt},
                                      true},
                             InitCase{"EmptyUnitEntry",
                                      "I;UUID:B7E2;T:Voltage,Current;U:,mA!",
                                      {"B7E2_Voltage", "B7E2_Current"},
                                      {std::string(""), std::string("mA")},
                                      true},
                             InitCase{"VoltageTwiceTakesTheSecondUnit",
                                      "I;UUID:B7E2;T:Voltage,Voltage;U:V,mV!",
                                      {"B7E2_Voltage"},
                                      {std::string("mV")},
                                      true},
                             InitCase{"NonAsciiBytesAreDropped",
                                      "I;UUID:B7\xc3\xa9"
                                      "E2;T:Voltage!",
                                      {"B7E2_Voltage"},
                                      {std::nullopt},
                                      true},
                             InitCase{"NeitherVoltageNorCurrent", "I;UUID:B7E2;T:Temperature!", {}, {}, false},
        // A board with a long UUID and further keys: the whole line is read
        // within its attempt, as long as it stays within a line's bound.
        InitCase{"LongLineWithinTheBound",
                 "I;UUID:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefX;T:Voltage,Current;"
                 "U:V,mA;NOTE:" +
                     std::string(800, 'n') + "!",
                 {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefX_Voltage",
                  "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefX_Current"},
                 {std::string("V"), std::string("mA")},
                 true},
        // Past the bound it cannot be a line of the protocol: never accepted.
        InitCase{"LineLongerThanTheBound", "I;UUID:B7E2;T:Voltage;U:V;NOTE:" + std::string(1100, 'n') + "!", {}, {},
                 false},
        // A unit that lost a byte is kept as the board wrote it, never as
        // the unit it would read as without that byte.
        InitCase{"UnitThatLostBytes",
                 "I;UUID:B7E2;T:Voltage,Current;U:\xc2\xb5V,\xffmA!",
                 {"B7E2_Voltage", "B7E2_Current"},
                 {std::string("\xc2\xb5V"), std::string("\xef\xbf\xbdmA")},
                 true},
                             // Noise before the INIT line is skipped within the attempt.
                             InitCase{"NoiseBeforeTheLine",
                                      "D;T:Voltage;V:1!\nI;UUID:B7E2;T:Current;U:mA!",
                                      {"B7E2_Current"},
                                      {std::string("mA")},
                                      true}),
                         [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

// A unit the link does not know is no reason to leave a sensor out: it is
// registered, and the log says which board and which unit.
TEST_F(DiscoveryOnFakeClock, SensorsInUnknownUnitsAreRegisteredWithAWarningNamingBoardAndUnit) {
  scan({answer_with_line("I;UUID:B7E2;T:Voltage,Current;U:kV,\xc2\xb5\x41!")});
  EXPECT_EQ(sensor_ids(), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));
  const std::vector<std::string> expected = {
      "[SUCCESS] Voltage sensor on scripted",
      "[WARNING] Voltage sensor of B7E2 on scripted reports in an unknown unit \"kV\": its readings are not recorded",
      "[SUCCESS] Current sensor on scripted",
      "[WARNING] Current sensor of B7E2 on scripted reports in an unknown unit \"\xc2\xb5\x41\" (discovery drops its "
      "bytes beyond ASCII): its readings are not recorded"};
  const auto first = std::find(app.logs.begin(), app.logs.end(), expected[0]);
  ASSERT_NE(first, app.logs.end());
  EXPECT_EQ(std::vector<std::string>(first, first + std::min<std::ptrdiff_t>(4, app.logs.end() - first)), expected);
}

// The board whose long UUID made its INIT line longer than a byte a poll
// could read in the attempt's second: found at its first DISCOVER.
TEST_F(Discovery, BoardWithALongUuidIsFoundInItsFirstAttempt) {
  ZamrelBoardSimOptions options;
  options.uuid = std::string(65, 'U');
  auto board = start_board(options);
  scan({board->device_path()});
  EXPECT_EQ(board->discover_count(), 1);
  EXPECT_EQ(sensor_ids(), (std::vector<std::string>{options.uuid + "_Voltage", options.uuid + "_Current"}));
}

// One of the two kinds is enough to count as connected, with a zero for the missing one.
TEST_F(Discovery, CurrentOnlyShowsThePartialState) {
  ZamrelBoardSimOptions options;
  options.types = {"Current"};
  options.units = {"mA"};
  auto board = start_board(options);
  scan({board->device_path()});
  EXPECT_EQ(sensor_ids(), std::vector<std::string>{"B7E2_Current"});
  ASSERT_EQ(app.statuses.size(), 1u);
  EXPECT_TRUE(app.statuses[0].connected);
  EXPECT_EQ(app.statuses[0].voltage, 0);
  EXPECT_EQ(app.statuses[0].current, 1);
  EXPECT_TRUE(app.has_log("[SUCCESS] Scan complete: 0 Voltage, 1 Current sensor(s)"));
}

// One UUID is one board: the port that gives it second is refused, with a
// warning naming both ports, and gets nothing after its INIT line.
TEST_F(Discovery, SameUuidOnASecondPortIsRefusedThere) {
  ZamrelBoardSimOptions late;
  auto first = start_board();
  late.answer_after = first.get();  // answers after the first got its ACK
  auto second = start_board(late);
  scan({first->device_path(), second->device_path()});
  EXPECT_EQ(sensor_ids(), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));
  for (const auto& s : manager->get_sensors()) EXPECT_EQ(s->port_name, first->device_path());
  EXPECT_TRUE(app.has_log("[WARNING] B7E2 on " + second->device_path() + " is refused: the same UUID is connected on " +
                          first->device_path() + "; it is neither registered nor started there"));
  EXPECT_TRUE(app.has_log("[SUCCESS] Scan complete: 1 Voltage, 1 Current sensor(s)"));
  EXPECT_EQ(first->command_count("ACK!"), 1);
  EXPECT_EQ(second->command_count("ACK!"), 0);
  {
    ZamrelLinkReadGuard link(*manager);
    ASSERT_EQ(link.port_connections().size(), 1u);
    EXPECT_EQ(link.port_connections().begin()->first, first->device_path());
  }
  // Outside a run the scan stops every board it found; the refused one is
  // none of them.
  EXPECT_EQ(second->command_count("STOP!"), 0);
}

// With no ports the scan ends early, without a closing rule or a completion line, but must still
// report a status and enable the button.
TEST_F(Discovery, NoPortAtAll) {
  scan({});
  EXPECT_EQ(app.logs, (std::vector<std::string>{kRule, "Starting scan for Voltage/Current sensors...",
                                                "[WARNING] No COM ports found!"}));
  ASSERT_EQ(app.statuses.size(), 1u);
  EXPECT_FALSE(app.statuses[0].connected);
  EXPECT_TRUE(app.scan_enabled);
  EXPECT_TRUE(manager->get_sensors().empty());
}

TEST_F(Discovery, PortThatCannotBeOpenedDoesNotStopTheScan) {
  auto board = start_board();
  scan({"/dev/zamrel-no-such-port", board->device_path()});
  EXPECT_TRUE(board->wait_for_command("ACK!", 10.0));
  EXPECT_EQ(board->discover_count(), 1);
  EXPECT_TRUE(app.has_log("Found 2 ports: /dev/zamrel-no-such-port, " + board->device_path()));
  EXPECT_EQ(manager->get_sensors().size(), 2u);
  EXPECT_TRUE(app.has_log("[SUCCESS] Scan complete: 1 Voltage, 1 Current sensor(s)"));
}

// A new scan closes every port of the last one. A record it finds again
// stays the same record, on its board's new port; one it does not find goes,
// and a holder of it writes to a closed port.
TEST_F(Discovery, NewScanClosesThePortsOfTheLastOneAndKeepsTheRecordsItFindsAgain) {
  ZamrelBoardSimOptions other;
  other.uuid = "C0FFEE";
  other.types = {"Voltage"};
  auto board = start_board();
  other.answer_after = board.get();
  auto leaving = start_board(other);
  scan({board->device_path(), leaving->device_path()});
  ASSERT_EQ(sensor_ids(), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current", "C0FFEE_Voltage"}));
  SensorPtr held = manager->get_voltage_sensor();
  SensorPtr gone = manager->get_sensors()[2];
  SerialPortPtr first_port;
  {
    ZamrelLinkReadGuard link(*manager);
    first_port = held->serial_obj;
  }
  leaving->vanish();
  app.scan_enables = 0;
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
  EXPECT_EQ(board->discover_count(), 2);
  EXPECT_EQ(sensor_ids(), (std::vector<std::string>{"B7E2_Voltage", "B7E2_Current"}));
  EXPECT_EQ(manager->get_voltage_sensor(), held);
  EXPECT_THROW(first_port->write("RES:FAST!\n"), SerialError);
  {
    ZamrelLinkReadGuard link(*manager);
    EXPECT_NE(held->serial_obj, first_port);
    EXPECT_NO_THROW(held->serial_obj->write("RES:FAST!\n"));
    EXPECT_THROW(gone->serial_obj->write("RES:FAST!\n"), SerialError);
  }
  EXPECT_TRUE(board->wait_for_command("RES:FAST!", 5.0));
  EXPECT_TRUE(app.has_log("[SUCCESS] Scan complete: 1 Voltage, 1 Current sensor(s)"));
}

}  // namespace
