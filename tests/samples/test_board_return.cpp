// Boards that leave a run and come back, new boards and a board's twin:
// simulated boards on real pseudo-terminals, each plugged in through a link
// of its own as a bench names its adapters. Ending a simulator unplugs its
// board (its link goes); a new one on a link plugs a board in. Board A1 (V,
// mA) is the one that leaves, B2 (mV, A) streams all along.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "support/recording_app.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"

// A namespace of its own: the room's test files are compiled as one.
namespace board_return {
namespace {

using Strings = std::vector<std::string>;

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class BoardReturn : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every link the cases use is listed, whether a board is on it or not:
    // a name that does not open is a port without a board.
    backend->set({link("a"), link("b"), link("c")});
    manager = std::make_unique<ZamrelSerialManager>(app, backend);
  }
  void TearDown() override {
    manager->running = false;
    manager->wait_for_background_threads();
  }

  std::string link(const std::string& name) const { return folder.file(name); }

  // A board plugged in on the link `name`, readings 50 times a second.
  std::unique_ptr<ZamrelBoardSim> plug(const std::string& name, const std::string& uuid,
                                       Strings units = {"V", "mA"}) {
    ZamrelBoardSimOptions options;
    options.uuid = uuid;
    options.units = std::move(units);
    options.rate_hz = 50;
    options.link_path = link(name);
    return start_board(options);
  }

  void scan() {
    const int enables = app.scan_enables;
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > enables; }, 60));
  }
  void start_run() {
    manager->clear_histories();
    manager->start_data_collection();
  }

  std::optional<ZamrelBoard> board(const std::string& uuid) { return ZamrelLinkReader(*manager).board(uuid); }
  DataHistory history(const SensorPtr& sensor) { return ZamrelLinkReader(*manager).history(sensor); }
  std::size_t samples(const SensorPtr& sensor) { return history(sensor).value.size(); }
  // Waits until `sensor` has `more` samples beyond those it has now.
  bool gains(const SensorPtr& sensor, std::size_t more) {
    const std::size_t target = samples(sensor) + more;
    return app.pump_until([&] { return samples(sensor) >= target; }, 30);
  }
  bool has_log_starting(const std::string& prefix) const {
    return std::any_of(app.logs.begin(), app.logs.end(), [&](const std::string& l) { return starts_with(l, prefix); });
  }
  std::string logs() const {
    std::string all;
    for (const std::string& line : app.logs) all += "\n  " + line;
    return all;
  }

  ScratchFolder folder;
  std::shared_ptr<ChangingPorts> backend = std::make_shared<ChangingPorts>();
  RecordingApp app;
  std::unique_ptr<ZamrelSerialManager> manager;
};

// What happens after A1 was found and both boards stream in a run.
struct Case {
  const char* name;
  bool unplug;            // A1 is unplugged
  const char* plug_uuid;  // then a board is plugged in (null: none)
  const char* plug_link;  // on this link: "a" is A1's own
  bool scan;              // then a Scan
  enum class Outcome { stays_lost, found_again, joins, refused } outcome;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class BoardReturnCases : public BoardReturn, public ::testing::WithParamInterface<Case> {};

TEST_P(BoardReturnCases, TheRunKeepsEveryBoardAndItsHistory) {
  const Case& c = GetParam();
  auto a = plug("a", "A1");
  auto b = plug("b", "B2", {"mV", "A"});
  scan();
  const std::optional<ZamrelBoard> a_found = board("A1"), b_found = board("B2");
  ASSERT_TRUE(a_found && b_found) << logs();
  const SensorPtr a_voltage = a_found->voltage_sensor(), b_voltage = b_found->voltage_sensor();
  // The resolution shown, which every board that joins the run gets first.
  manager->set_resolution("RES:BEST!");
  start_run();
  ASSERT_TRUE(gains(a_voltage, 10));
  ASSERT_TRUE(gains(b_voltage, 10));
  const double b_first_time = history(b_voltage).time.front();

  std::size_t a_before = 0;
  double a_last_time = 0;
  DataHistory a_lost;  // what A1's voltage held when it was lost
  if (c.unplug) {
    a->stop();
    ASSERT_TRUE(app.pump_until([&] { return !app.lost_ports.empty(); }, 30)) << logs();
    EXPECT_EQ(app.lost_ports, Strings{link("a") + " A1"});
    EXPECT_TRUE(app.has_log("[WARNING] Lost connection to " + link("a") + " (A1)")) << logs();
    const DataHistory h = history(a_voltage);
    a_lost = h;
    a_before = h.value.size();
    a_last_time = h.time.back();
    // A line still in the pseudo-terminal when its far end closes is thrown
    // away by the kernel's hang-up, as a line on the wire of a board pulled
    // out is: every line the port delivered is kept, at most the one in
    // flight is not.
    const int sent = a->data_lines_sent("Voltage");
    EXPECT_LE(static_cast<int>(a_before), sent) << "no reading invented";
    EXPECT_GE(static_cast<int>(a_before), sent - 1) << "every reading the port delivered before the loss";
    // The status that follows the loss counts what still streams: B2.
    EXPECT_TRUE(app.pump_until(
        [&] {
          return !app.statuses.empty() && app.statuses.back().connected && app.statuses.back().voltage == 1 &&
                 app.statuses.back().current == 1;
        },
        30));
  }
  std::unique_ptr<ZamrelBoardSim> plugged;
  if (c.plug_uuid) plugged = plug(c.plug_link, c.plug_uuid, {"mV", "A"});
  if (c.scan) scan();

  // B2 goes on untouched whatever happened to the others: more readings,
  // no gap, no command but the run's.
  ASSERT_TRUE(gains(b_voltage, 20));
  const std::optional<ZamrelBoard> b_now = board("B2");
  ASSERT_TRUE(b_now);
  EXPECT_FALSE(b_now->port_lost);
  EXPECT_TRUE(b_now->gaps.empty());
  EXPECT_EQ(b_now->voltage_sensor(), b_voltage);
  EXPECT_EQ(history(b_voltage).time.front(), b_first_time) << "nothing of the run is cleared";
  EXPECT_EQ(b->command_count("START!"), 1);
  EXPECT_EQ(b->command_count("DISCOVER!"), 1) << "a scan during the run leaves a streaming board alone";

  // The board plugged in during the run is one of it: the resolution shown,
  // then START, once each.
  auto check_joined = [&](ZamrelBoardSim& sim) {
    const Strings commands = sim.received_commands();
    const auto at = [&](const std::string& command) {
      return std::find(commands.begin(), commands.end(), command) - commands.begin();
    };
    EXPECT_EQ(sim.command_count("START!"), 1);
    EXPECT_EQ(sim.command_count("RES:BEST!"), 1);
    EXPECT_LT(at("ACK!"), at("RES:BEST!"));
    EXPECT_LT(at("RES:BEST!"), at("START!"));
    EXPECT_EQ(sim.resolution(), "BEST");
  };

  if (c.outcome == Case::Outcome::found_again) {
    ASSERT_TRUE(app.pump_until(
        [&] {
          const std::optional<ZamrelBoard> now = board("A1");
          return now && !now->port_lost && now->gaps.size() == 1 && now->gaps[0].found;
        },
        60))
        << logs();
    ASSERT_TRUE(gains(a_voltage, 10));
  }
  std::optional<ZamrelBoard> joined;
  if (c.outcome == Case::Outcome::joins) {
    ASSERT_TRUE(app.pump_until(
        [&] {
          joined = board(c.plug_uuid);
          return joined && samples(joined->voltage_sensor()) >= 10;
        },
        60))
        << logs();
  }

  const std::optional<ZamrelBoard> a_now = board("A1");
  ASSERT_TRUE(a_now) << "a scan never drops a board of the run" << logs();
  EXPECT_EQ(a_now->voltage_sensor(), a_voltage);
  const std::vector<ZamrelBoardEvent> events = ZamrelLinkReader(*manager).board_events();
  switch (c.outcome) {
    case Case::Outcome::stays_lost: {
      EXPECT_TRUE(a_now->port_lost);
      ASSERT_EQ(a_now->gaps.size(), 1u);
      EXPECT_FALSE(a_now->gaps[0].found);
      EXPECT_GE(a_now->gaps[0].lost, a_last_time) << "its samples stop before it is lost";
      EXPECT_EQ(samples(a_voltage), a_before) << "no sample is made up for a lost board";
      EXPECT_FALSE(ZamrelLinkReader(*manager).capture("A1")) << "a press never averages what came before a gap";
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].kind, ZamrelBoardEvent::Kind::lost);
      EXPECT_EQ(events[0].uuid, "A1");
      EXPECT_EQ(events[0].port, link("a"));
      EXPECT_EQ(events[0].time, a_now->gaps[0].lost);
      break;
    }
    case Case::Outcome::found_again: {
      // One history: what came before the gap as it was, what came after
      // it behind, in the units of the new INIT line and stored in volts.
      EXPECT_EQ(a_now->port, link(c.plug_link));
      ASSERT_EQ(a_now->gaps.size(), 1u);
      const ZamrelGap gap = a_now->gaps[0];
      EXPECT_GE(gap.lost, a_last_time);
      EXPECT_LT(gap.lost, *gap.found);
      const DataHistory h = history(a_voltage);
      ASSERT_GT(h.value.size(), a_before);
      for (std::size_t k = 0; k < h.value.size(); ++k) {
        if (k < a_before) {
          ASSERT_EQ(h.time[k], a_lost.time[k]) << k;
          ASSERT_EQ(h.value[k], a_lost.value[k]) << k;
        } else {
          ASSERT_GE(h.time[k], *gap.found) << "sample " << k << " lies after the gap";
        }
      }
      EXPECT_NEAR(h.value.back(), 3.3, 0.2) << "millivolts stored as volts";
      EXPECT_EQ(a_now->channel(ZamrelSensorKind::voltage)->units, "mV");
      EXPECT_EQ(a_now->channel(ZamrelSensorKind::current)->units, "A");
      check_joined(*plugged);
      EXPECT_EQ(app.found_ports, Strings{link(c.plug_link) + " A1"});
      EXPECT_TRUE(has_log_starting("[SUCCESS] A1 found again on " + link(c.plug_link) + " at ")) << logs();
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[1].kind, ZamrelBoardEvent::Kind::found);
      EXPECT_EQ(events[1].port, link(c.plug_link));
      EXPECT_EQ(events[1].time, *gap.found);
      // A press averages what came after the gap only.
      EXPECT_TRUE(ZamrelLinkReader(*manager).capture("A1"));
      break;
    }
    case Case::Outcome::joins: {
      EXPECT_FALSE(a_now->port_lost);
      EXPECT_TRUE(a_now->gaps.empty());
      EXPECT_TRUE(gains(a_voltage, 10)) << "A1 streams on";
      EXPECT_EQ(a->command_count("START!"), 1);
      check_joined(*plugged);
      EXPECT_EQ(joined->port, link(c.plug_link));
      EXPECT_TRUE(joined->gaps.empty());
      EXPECT_TRUE(has_log_starting(std::string("[SUCCESS] ") + c.plug_uuid + " joins the run on " +
                                   link(c.plug_link) + " at "))
          << logs();
      EXPECT_TRUE(events.empty());
      EXPECT_TRUE(app.found_ports.empty());
      break;
    }
    case Case::Outcome::refused: {
      // The twin on the second port is neither registered nor started; the
      // board on the first streams on there.
      EXPECT_TRUE(app.has_log("[WARNING] A1 on " + link(c.plug_link) + " is refused: the same UUID is connected on " +
                              link("a") + "; it is neither registered nor started there"))
          << logs();
      EXPECT_EQ(plugged->received_commands(), Strings{"DISCOVER!"});
      EXPECT_FALSE(a_now->port_lost);
      EXPECT_EQ(a_now->port, link("a"));
      EXPECT_TRUE(a_now->gaps.empty());
      EXPECT_TRUE(gains(a_voltage, 10)) << "A1 streams on";
      EXPECT_EQ(a->command_count("START!"), 1);
      EXPECT_EQ(manager->get_sensors().size(), 4u);
      {
        const std::vector<ZamrelBoard> ports = ZamrelLinkReader(*manager).ports();
        Strings names;
        for (const ZamrelBoard& p : ports) names.push_back(p.port);
        std::sort(names.begin(), names.end());  // in the order the scan registered them
        EXPECT_EQ(names, (Strings{link("a"), link("b")}));
      }
      EXPECT_TRUE(events.empty());
      break;
    }
  }

  const int b_stops = b->command_count("STOP!");
  const int plugged_stops = plugged ? plugged->command_count("STOP!") : 0;
  manager->stop_data_collection();
  EXPECT_EQ(b->command_count("STOP!"), b_stops + 1);
  if (c.outcome == Case::Outcome::found_again || c.outcome == Case::Outcome::joins) {
    EXPECT_TRUE(plugged->wait_for_command("STOP!", 10, plugged_stops + 1));
  }
  if (c.outcome == Case::Outcome::refused) EXPECT_EQ(plugged->command_count("STOP!"), 0);
  // Every reading the returned board sent went on in its history.
  if (c.outcome == Case::Outcome::found_again) {
    EXPECT_EQ(samples(a_voltage) - a_before, static_cast<std::size_t>(plugged->data_lines_sent("Voltage")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardReturnCases,
    ::testing::Values(
        Case{"UnpluggedStaysLost", true, nullptr, nullptr, false, Case::Outcome::stays_lost},
        Case{"AScanKeepsALostBoardLost", true, nullptr, nullptr, true, Case::Outcome::stays_lost},
        // Probed again on its own port every 2 s, without a scan.
        Case{"PluggedBackOnItsLinkIsFoundAgain", true, "A1", "a", false, Case::Outcome::found_again},
        Case{"PluggedBackOnAnotherPortAScanFindsIt", true, "A1", "c", true, Case::Outcome::found_again},
        Case{"ANewBoardFoundByAScanJoinsTheRun", false, "D4", "c", true, Case::Outcome::joins},
        Case{"TheSameUuidOnASecondPortIsRefused", false, "A1", "c", true, Case::Outcome::refused}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A board lost in one run is a lost board of the next from its start, and
// the run reset forgets the last run's events.
TEST_F(BoardReturn, ABoardWithoutAPortAtStartIsLostFromTheStart) {
  auto a = plug("a", "A1");
  auto b = plug("b", "B2", {"mV", "A"});
  scan();
  start_run();
  ASSERT_TRUE(app.pump_until([&] { return board("A1") && samples(board("A1")->voltage_sensor()) >= 5; }, 30));
  a->stop();
  ASSERT_TRUE(app.pump_until([&] { return !app.lost_ports.empty(); }, 30)) << logs();
  manager->stop_data_collection();
  app.lost_ports.clear();

  start_run();
  app.pump();
  EXPECT_EQ(app.lost_ports, Strings{link("a") + " A1"});
  const std::optional<ZamrelBoard> a_now = board("A1");
  ASSERT_TRUE(a_now);
  ASSERT_EQ(a_now->gaps.size(), 1u);
  EXPECT_EQ(a_now->gaps[0].lost, 0.0);
  EXPECT_FALSE(a_now->gaps[0].found);
  EXPECT_EQ(samples(a_now->voltage_sensor()), 0u);
  EXPECT_TRUE(board("B2")->gaps.empty());
  EXPECT_TRUE(gains(board("B2")->voltage_sensor(), 5));
  manager->stop_data_collection();
  manager->clear_histories();
  EXPECT_TRUE(ZamrelLinkReader(*manager).board_events().empty());
}

}  // namespace
}  // namespace board_return
