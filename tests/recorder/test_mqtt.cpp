/*
 * Runs simulated boards through a serial manager and checks what an MQTT broker passes on as JSON
 * against the link's own history of the same run. Most tests share one fixture: scan() finds the
 * boards, collection starts on the manager, then publish() or a ZamrelRunRecorder begins the
 * publication. Collection is stopped before the publication is ended, and the final counts are
 * taken after that, since the length of a run varies. Conditions are polled with a time limit:
 * app.pump_until for log lines and samples, the subscriber's wait_for for messages. Two tests
 * stand outside the fixture: one reads settings from JSON, the other kills a recorder running as a
 * child process.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "recorder/zamrel_journal_format.h"
#include "recorder/zamrel_mqtt_publisher.h"
#include "recorder/zamrel_run_recorder.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_visible_text.h"
#include "support/link_seam.h"
#include "support/child_process.h"
#include "support/mosquitto_broker.h"
#include "support/recording_app.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"

namespace {

using Messages = std::vector<MqttSubscriber::Message>;

// The wall-clock time of Start the publisher is given: 2025-12-21 07:00:00.125 UTC.
constexpr std::timespec kStart{1766300400, 125000000};
// The same instant as kStart: 125000000 ns is 0.125 s, an eighth, which a double holds exactly.
// The two must be changed together, since the expected "ts" values are computed from this one.
constexpr double kStartS = 1766300400.125;

// Reads the clock that counts from the Unix epoch, so that a reading can be compared with a
// payload's "ts".
std::timespec wall_now() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}
// Near 1.77e9 neighbouring doubles lie about 2.4e-7 s apart, so the nanoseconds are not kept in
// full; the comparisons made with the result allow 0.05 s.
double seconds(std::timespec t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

// The payload's "ts" as it is written: Unix seconds with three decimals.
void expect_ts_text(const std::string& payload) {
  // The text is searched because parsing would hide a missing zero: .5 and .500 give the same
  // number. The closing brace in the pattern also requires "ts" to be the last member of the
  // object.
  EXPECT_TRUE(std::regex_search(payload, std::regex(R"("ts":\d{10}\.\d{3}\})"))) << payload;
}

// The order of the members matters: manager comes last and is therefore destroyed first, while the
// app it was built with still exists. Publishers are locals of the tests, so they are gone before
// TearDown runs.
class MqttPublishing : public ::testing::Test {
 protected:
  // Builds the manager on the given simulators' ports and waits for the scan. An ASSERT in here
  // returns from this helper alone; a test that must stop at a failed scan wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  void scan(std::vector<ZamrelBoardSim*> boards) {
    std::vector<std::string> ports;
    for (auto* b : boards) ports.push_back(b->device_path());
    manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(ports));
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
    std::string found;
    // The UIDs are gathered for the failure message. They go through visible_text because some
    // tests use UUIDs with a NUL or bytes beyond ASCII.
    for (const SensorPtr& sensor : manager->get_sensors()) found += " [" + visible_text(sensor->uid) + "]";
    // Each board brings a voltage and a current sensor, so 11 boards must give 22 sensors.
    ASSERT_EQ(manager->get_sensors().size(), 2 * boards.size()) << found << ::testing::PrintToString(app.logs);
  }
  DataHistory history(const SensorPtr& sensor) { return ZamrelLinkReader(*manager).history(sensor); }
  // A UID is the board's UUID, an underscore and the kind, as in "B7E2_Voltage". Gives nullptr
  // when no sensor has the UID.
  SensorPtr sensor_by_id(const std::string& uid) {
    for (const SensorPtr& sensor : ZamrelLinkReader(*manager).sensors()) {
      if (sensor->uid == uid) return sensor;
    }
    return nullptr;
  }
  // Measures the progress of a run in the tests, which wait for a number of samples instead of
  // sleeping for a time.
  std::size_t voltage_samples() { return history(manager->get_voltage_sensor()).time.size(); }
  // The host and port come back in the expected log lines, and the topic is the prefix of the
  // expected topics. Members not set here keep their defaults until a test changes them.
  ZamrelMqttSettings settings(int port) {
    ZamrelMqttSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.topic = "lab/bench1";
    return s;
  }
  // Hands over the fixed kStart in place of the real time, so a sample at run time t must carry
  // kStartS + t. The publisher's log lines go through the manager and are counted in app.logs. The
  // callback holds this, so the publisher must not outlive the fixture.
  std::unique_ptr<ZamrelMqttPublisher> publish(const ZamrelMqttSettings& s) {
    return std::make_unique<ZamrelMqttPublisher>(*manager, s, kStart,
                                                 [this](std::string line) { manager->log(line); });
  }
  // Collection stops first, so that the histories have their final length when the publisher is
  // told to end. The pump comes after the closing, so that lines logged on the way out can be
  // counted too.
  void end_run(ZamrelMqttPublisher& publisher) {
    manager->stop_data_collection();
    publisher.end();
    ASSERT_TRUE(publisher.wait_closed(20));
    app.pump();
  }
  // rfind with position 0 matches at the start of the line and nowhere else. The prefix "MQTT: "
  // therefore counts the closing summary but not a line that starts with "[ERROR] MQTT: ".
  int logs_starting(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : app.logs) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  // Keeps the order of arrival, which the sequence checks depend on, and compares the whole topic,
  // not a prefix. A payload that is not JSON makes parse throw, which fails the test.
  static std::vector<nlohmann::json> samples_of(const Messages& messages, const std::string& topic) {
    std::vector<nlohmann::json> out;
    for (const auto& m : messages) {
      if (m.topic == topic) out.push_back(nlohmann::json::parse(m.payload));
    }
    return out;
  }
  static std::vector<nlohmann::json> statuses(const Messages& messages) { return samples_of(messages, "lab/bench1/status"); }

  // manager is still null when a test stops before scan(). The flag is cleared before the wait,
  // and the wait ends the threads' work while the app and the folder still exist.
  void TearDown() override {
    if (manager) {
      manager->running = false;
      manager->wait_for_background_threads();
    }
  }

  ScratchFolder folder;
  RecordingApp app;
  std::unique_ptr<ZamrelSerialManager> manager;
};

// Follows each sample from the board through the link's history to the broker. What is expected is
// taken from the history, so the test does not depend on how many samples the run happens to
// gather.
TEST_F(MqttPublishing, EverySampleArrivesInOrderBetweenTheOnlineAndTheOfflineStatus) {
  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), "lab/bench1/#");
  // Apart from a retained one, a message reaches only those already subscribed, so the
  // subscription has to stand before the publisher starts.
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 200;
  auto board = start_board(fast);
  scan({board.get()});
  manager->start_data_collection();
  auto publisher = publish(settings(broker.port()));
  ASSERT_TRUE(app.pump_until([&] { return voltage_samples() > 150; }, 20));
  // The user's marks and what the link marks go out on a topic of their own.
  const std::optional<ZamrelMark> fan = manager->mark("fan on");
  // Changing the resolution makes the link set a mark of its own between the user's two, which is
  // why three marks are expected and the middle one is the link's.
  manager->set_resolution("RES:BEST!");
  // The text holds bytes beyond ASCII and double quotes, so it comes back equal only if the
  // payload's string is encoded and escaped correctly.
  const std::optional<ZamrelMark> load = manager->mark("\xd7\xa2\xd7\x95\xd7\x9e\xd7\xa1 \"1\"");
  ASSERT_TRUE(fan && load);
  ASSERT_TRUE(app.pump_until([&] { return voltage_samples() > 300; }, 20));
  end_run(*publisher);

  ASSERT_TRUE(subscriber.wait_for([&](const Messages& m) { return samples_of(m, "lab/bench1/marks").size() >= 3; }, 20));
  const std::vector<nlohmann::json> marks = samples_of(subscriber.messages(), "lab/bench1/marks");
  ASSERT_EQ(marks.size(), 3u);
  const std::vector<ZamrelMark> link_marks = ZamrelLinkReader(*manager).marks();
  ASSERT_EQ(link_marks.size(), 3u);
  EXPECT_EQ(link_marks[1].text, "Resolution set to BEST");
  for (std::size_t k = 0; k < 3; ++k) {
    // Compared for equality: the JSON number has to carry enough digits to give back the same
    // double.
    EXPECT_EQ(marks[k]["t"].get<double>(), link_marks[k].time) << k;
    EXPECT_EQ(marks[k]["text"], link_marks[k].text) << k;
    // "ts" has three decimals, so it may be off by half a millisecond, plus a little for floating
    // point. A mark at 1.2344 s belongs at 1766300401.3594 and is written as 1766300401.359, off
    // by 0.0004.
    EXPECT_NEAR(marks[k]["ts"].get<double>(), kStartS + link_marks[k].time, 0.0005 + 1e-6) << k;
    // The size check makes a member beyond t, text and ts fail the test.
    EXPECT_EQ(marks[k].size(), 3u) << marks[k].dump();
  }
  EXPECT_EQ(link_marks[0].time, fan->time);
  EXPECT_EQ(link_marks[2].text, load->text);

  for (const SensorPtr& sensor : manager->get_sensors()) {
    const DataHistory h = history(sensor);
    const std::string topic = std::string("lab/bench1/B7E2/") + sensor_kind_name(sensor->sensor_type);
    // Waits for at least the history's length; the exact count is asserted afterwards, so a sample
    // that came twice fails there instead of being waited past.
    ASSERT_TRUE(subscriber.wait_for([&](const Messages& m) { return samples_of(m, topic).size() >= h.time.size(); }, 20))
        << samples_of(subscriber.messages(), topic).size() << " of " << h.time.size();
    const std::vector<nlohmann::json> got = samples_of(subscriber.messages(), topic);
    ASSERT_EQ(got.size(), h.time.size());
    // Closes the chain at the other end: the board sent as many lines as the broker passed on, so
    // nothing was lost before the history either.
    EXPECT_EQ(got.size(), static_cast<std::size_t>(board->data_lines_sent(sensor_kind_name(sensor->sensor_type))));
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Each topic numbers its samples from 1, so the message at index 0 has seq 1. A gap, a
      // repeat or a swap breaks the equality.
      ASSERT_EQ(got[i]["seq"], i + 1) << topic;
      ASSERT_EQ(got[i]["t"].get<double>(), h.time[i]) << topic << " " << i;
      ASSERT_EQ(got[i]["value"].get<double>(), h.value[i]) << topic << " " << i;
      ASSERT_EQ(got[i]["unit"], sensor->sensor_type == ZamrelSensorKind::voltage ? "V" : "mA");
      // The time of Start plus the run time, to the millisecond.
      ASSERT_NEAR(got[i]["ts"].get<double>(), kStartS + h.time[i], 0.0005 + 1e-6) << topic << " " << i;
      ASSERT_EQ(got[i].size(), 5u) << got[i].dump();
    }
  }
  for (const auto& m : subscriber.messages()) {
    if (m.topic != "lab/bench1/status") expect_ts_text(m.payload);
  }
  // The text depends on the machine's time zone, so it is produced by the journal's own function
  // and not written as a literal.
  const std::string start = zamrel_journal::iso_local_time(kStart);
  // The whole object is compared: the order of the members does not matter, but one too many or
  // too few fails.
  const nlohmann::json online = nlohmann::json::parse(R"({"state": "online", "start": ")" + start + R"(",
      "boards": [{"uuid": "B7E2", "port": ")" + board->device_path() + R"(",
                  "sensors": [{"type": "Voltage", "unit": "V", "board_unit": "V"},
                              {"type": "Current", "unit": "mA", "board_unit": "mA"}]}]})");
  const nlohmann::json offline = nlohmann::json::parse(R"({"state": "offline", "start": ")" + start + R"("})");
  ASSERT_TRUE(subscriber.wait_for([&](const Messages& m) { return !statuses(m).empty() && statuses(m).back() == offline; }, 20));
  // Online, then offline; QoS 1 delivers at least once, so a status may come twice.
  const std::vector<nlohmann::json> status = statuses(subscriber.messages());
  // Splits the list at the first offline status. All before it must be online and all after it
  // offline, so repeats pass while an online status after the end does not.
  const auto first_offline = std::find(status.begin(), status.end(), offline);
  EXPECT_EQ(status.front(), online);
  EXPECT_TRUE(std::all_of(status.begin(), first_offline, [&](const nlohmann::json& s) { return s == online; }));
  EXPECT_TRUE(std::all_of(first_offline, status.end(), [&](const nlohmann::json& s) { return s == offline; }));
  EXPECT_EQ(logs_starting("[SUCCESS] MQTT: publishing to 127.0.0.1:" + std::to_string(broker.port()) +
                          " under lab/bench1"),
            1);
  EXPECT_EQ(logs_starting("MQTT: "), 0);  // nothing dropped, nothing left

  // Whoever subscribes later learns that the run is over.
  MqttSubscriber late(broker.port(), "lab/bench1/status");
  ASSERT_TRUE(late.wait_for([](const Messages& m) { return !m.empty(); }, 20));
  // The flag is set on a message the broker had stored and sends because of a new subscription; it
  // shows that the status was kept and did not just happen to arrive now.
  EXPECT_TRUE(late.messages()[0].retained);
  EXPECT_EQ(nlohmann::json::parse(late.messages()[0].payload)["state"], "offline");
}

// The broker goes away and comes back: the run goes on, the publication
// resumes where the queue stands and ends with the run's last sample.
TEST_F(MqttPublishing, ABrokerThatRestartsMidRunIsRetriedAndPublishingResumes) {
  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), "lab/bench1/#");
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 200;
  auto board = start_board(fast);
  scan({board.get()});
  manager->start_data_collection();
  auto publisher = publish(settings(broker.port()));
  const std::string topic = "lab/bench1/B7E2/Voltage";
  // Makes sure that publishing was well under way before the broker is stopped.
  ASSERT_TRUE(subscriber.wait_for([&](const Messages& m) { return samples_of(m, topic).size() > 100; }, 20));
  broker.stop();
  const std::size_t at_stop = voltage_samples();
  // The run has to gain another 100 samples with no broker there, which shows that collection does
  // not wait for the publication.
  ASSERT_TRUE(app.pump_until([&] { return voltage_samples() > at_stop + 100; }, 20));
  broker.start();
  // Both sides have to come back: the subscriber subscribes a second time, and the publisher logs
  // its second success. Both counts run from the start of the test, hence 2.
  ASSERT_TRUE(subscriber.wait_subscribed(2, 30));
  ASSERT_TRUE(app.pump_until([&] { return logs_starting("[SUCCESS] MQTT: publishing to") == 2; }, 30));
  ASSERT_TRUE(app.pump_until([&] { return voltage_samples() > at_stop + 300; }, 20));
  end_run(*publisher);

  const std::size_t total = voltage_samples();
  EXPECT_EQ(total, static_cast<std::size_t>(board->data_lines_sent("Voltage")));  // the run lost nothing
  ASSERT_TRUE(subscriber.wait_for(
      [&](const Messages& m) {
        const auto got = samples_of(m, topic);
        // Waits for the last sequence number and not for a count, because samples may be missing
        // around the restart. Numbering starts at 1, so the last seq equals the length of the
        // history.
        return !got.empty() && got.back()["seq"] == total;
      },
      20));
  std::uint64_t last = 0, after_restart = 0;
  for (const auto& sample : samples_of(subscriber.messages(), topic)) {
    const std::uint64_t seq = sample["seq"];
    ASSERT_GT(seq, last);  // in order; a gap shows what the restart cost
    last = seq;
    // Counts the samples taken after the first 100 of the outage. With at_stop at 120 these are
    // seq 221 and up; the run goes on to at least 421, which makes 201 of them, just over the 200
    // asked for below.
    after_restart += seq > at_stop + 100;
  }
  EXPECT_GT(after_restart, 200u);
  // One warning for the whole outage, however many attempts it took to get back.
  EXPECT_EQ(logs_starting("[WARNING] MQTT: the connection to 127.0.0.1:" + std::to_string(broker.port()) +
                          " is lost; retrying in the background"),
            1);
  EXPECT_EQ(logs_starting("[ERROR] MQTT"), 0);
}

// The broker is down when the run starts and comes up during it: it gets
// the status and every sample, those of before its start included, through
// the run's recorder as the window and the recorder program drive it.
TEST_F(MqttPublishing, ABrokerStartedAfterTheRunGetsTheStatusAndEverySample) {
  const std::string dir = folder.path().string();
  MosquittoBroker broker(dir, broker_config_keeping_sessions(dir));
  const std::string address = "127.0.0.1:" + std::to_string(broker.port());
  {
    // The watcher's session outlives the broker's restart, so that it gets
    // whatever the publisher sends, however soon after the start.
    MqttSubscriber watcher(broker.port(), "lab/bench1/#", "watcher");
    // The block drops this subscriber as soon as its subscription stands. The one created later
    // under the same client id takes up the session the broker has kept.
    ASSERT_TRUE(watcher.wait_subscribed(1, 20));
  }
  // The broker had to run once before this, for the watcher's subscription.
  broker.stop();
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 200;
  auto board = start_board(fast);
  scan({board.get()});
  // The recorder is given no start time, so the checks on "ts" further down use a window of
  // wall-clock time instead of kStart.
  ZamrelRunRecorder recorder(*manager, dir + "/runs", settings(broker.port()));
  const std::timespec before = wall_now();
  manager->start_data_collection();
  recorder.begin();
  // Waits for the warning and for more than 300 samples, so that a good number of them date from
  // before the broker's start.
  ASSERT_TRUE(app.pump_until(
      [&] { return logs_starting("[WARNING] MQTT: cannot reach " + address) == 1 && voltage_samples() > 300; }, 20))
      << ::testing::PrintToString(app.logs);
  broker.start();
  MqttSubscriber watcher(broker.port(), "lab/bench1/#", "watcher");
  ASSERT_TRUE(app.pump_until([&] { return logs_starting("[SUCCESS] MQTT: publishing to " + address) == 1; }, 30));
  const std::size_t at_connection = voltage_samples();
  // Another 100 samples after the connection, so that the sequence checked below spans both the
  // waiting samples and the new ones.
  ASSERT_TRUE(app.pump_until([&] { return voltage_samples() > at_connection + 100; }, 20));
  // The same order as in end_run(): stop collecting, tell the recorder to end, then wait until it
  // has finished. Only then are the wall clock and the histories read.
  manager->stop_data_collection();
  recorder.end();
  ASSERT_TRUE(recorder.finish(20));
  const std::timespec after = wall_now();
  app.pump();

  for (const SensorPtr& sensor : manager->get_sensors()) {
    const DataHistory h = history(sensor);
    EXPECT_EQ(h.time.size(), static_cast<std::size_t>(board->data_lines_sent(sensor_kind_name(sensor->sensor_type))));
    const std::string topic = std::string("lab/bench1/B7E2/") + sensor_kind_name(sensor->sensor_type);
    ASSERT_TRUE(watcher.wait_for([&](const Messages& m) { return samples_of(m, topic).size() >= h.time.size(); }, 30))
        << samples_of(watcher.messages(), topic).size() << " of " << h.time.size();
    const std::vector<nlohmann::json> got = samples_of(watcher.messages(), topic);
    ASSERT_EQ(got.size(), h.time.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i]["seq"], i + 1) << topic;
      ASSERT_EQ(got[i]["t"].get<double>(), h.time[i]) << topic << " " << i;
      ASSERT_EQ(got[i]["value"].get<double>(), h.value[i]) << topic << " " << i;
      // Placed by the wall-clock time of Start: within the run, whenever the
      // broker came.
      const double ts = got[i]["ts"].get<double>();
      // The window runs from before collection started to after the recorder finished. The 0.05 s
      // on either side leaves room for the rounding of "ts" to a millisecond.
      ASSERT_GE(ts, seconds(before) - 0.05) << topic << " " << i;
      ASSERT_LE(ts, seconds(after) + 0.05) << topic << " " << i;
    }
  }
  const std::vector<nlohmann::json> status = statuses(watcher.messages());
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front()["state"], "online");
  EXPECT_EQ(status.front()["boards"][0]["uuid"], "B7E2");
  EXPECT_EQ(status.back()["state"], "offline");
  EXPECT_EQ(logs_starting("[WARNING] MQTT"), 1);
  EXPECT_EQ(logs_starting("[ERROR] MQTT"), 0);
  EXPECT_EQ(logs_starting("MQTT: "), 0);  // nothing left out
}

// Whatever bytes a UUID holds, each board publishes on a topic of its own,
// its level the UUID's bytes in full, and every board keeps publishing.
TEST_F(MqttPublishing, EveryBoardPublishesOnATopicOfItsOwnWhateverItsUuidHolds) {
  // uuid is a std::string because it may hold a NUL: the length 11 given with "G1/Voltage" counts
  // its ten characters and the NUL, which a plain C string would lose.
  struct Row {
    std::string uuid;
    std::string level;  // expected
  };
  // In these rows letters, digits, '.', '_' and '-' stay as they are, and any other byte becomes
  // '%' and two hex digits: '+' is 0x2B, so "A+1" gives "A%2B1". '%' is itself encoded, so a UUID
  // that spells out "%2F" cannot meet one that holds a slash. A shortened level is 48 bytes, '~'
  // and 15 hex digits, 64 bytes again.
  const std::vector<Row> on_boards = {
      {"G1", "G1"},
      {std::string("G1/Voltage\0", 11), "G1%2FVoltage%00"},
      {"A+1", "A%2B1"},
      {"B#2", "B%232"},
      {"5%", "5%25"},
      {"C/3", "C%2F3"},
      {"Bench 4", "Bench%204"},
      {"x.y_z-9", "x.y_z-9"},
      // 64 bytes once encoded: kept whole.
      {std::string(21, '/') + "a", repeat("%2F", 21) + "a"},
      // 65 bytes: the first 48, '~' and the top 60 bits of FNV-1a 64, which
      // tells apart two UUIDs whose first 48 bytes are alike.
      {std::string(21, '/') + "ab", repeat("%2F", 16) + "~56d3b41bb15f958"},
      {std::string(21, '/') + "ac", repeat("%2F", 16) + "~56d3b31bb15f93d"},
  };
  // Discovery keeps only the ASCII bytes of an INIT line: a UUID beyond
  // ASCII goes into the registry as a scan puts a board's records there.
  const Row registered = {"\xCE\xA9-7", "%CE%A9-7"};

  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), "lab/bench1/#");
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  std::vector<std::unique_ptr<ZamrelBoardSim>> boards;
  // Plain pointers for scan(); boards owns the simulators and keeps them alive to the end of the
  // test.
  std::vector<ZamrelBoardSim*> ports;
  for (const Row& row : on_boards) {
    ZamrelBoardSimOptions options;
    options.uuid = row.uuid;
    options.rate_hz = 50;
    boards.push_back(start_board(options));
    ports.push_back(boards.back().get());
  }
  // The sensors of these boards are looked up and read below, so the test must end here if the
  // scan has not found them all.
  ASSERT_NO_FATAL_FAILURE(scan(ports));
  std::vector<SensorPtr> extra;
  {
    // Done after scan(), whose check expects exactly two sensors for each simulated board. The
    // sensors are stored under the same form of UID that sensor_by_id looks for.
    ZamrelLinkSeam link(*manager);
    for (const ZamrelSensorKind kind : {ZamrelSensorKind::voltage, ZamrelSensorKind::current}) {
      extra.push_back(std::make_shared<ZamrelSensor>("/dev/none", registered.uuid + "_" + sensor_kind_name(kind), kind,
                                                     nullptr));
      link.sensors().set(extra.back()->uid, extra.back());
    }
  }
  // Feeds the two registered sensors by hand, since no port does. The steps of 0.02 s match the
  // simulators' 50 Hz: k = 20 gives time 0.4 and value 21.5. Successive calls must continue the
  // range so that time keeps rising.
  const auto add_registered = [&](int from, int to) {
    ZamrelLinkSeam link(*manager);
    for (int k = from; k < to; ++k) {
      for (const SensorPtr& sensor : extra) sensor->add_data(0.02 * k, 1.5 + k);
    }
  };
  const auto sensor_of = [&](const Row& row, const std::string& type) { return sensor_by_id(row.uuid + "_" + type); };
  manager->start_data_collection();
  auto publisher = publish(settings(broker.port()));
  add_registered(0, 20);
  ASSERT_TRUE(app.pump_until(
      [&] {
        // Each simulated board needs 20 samples on both of its sensors, so one silent board is
        // enough to hold up the wait and fail it.
        return std::all_of(on_boards.begin(), on_boards.end(), [&](const Row& row) {
          return history(sensor_of(row, "Voltage")).time.size() >= 20 && history(sensor_of(row, "Current")).time.size() >= 20;
        });
      },
      30));
  // The second half arrives while the run is well under way, so the registered board too has to
  // keep publishing and not just deliver what it had at the start.
  add_registered(20, 40);
  end_run(*publisher);

  std::vector<Row> rows = on_boards;
  rows.push_back(registered);
  // The board that has no port is lost from the start, which is marked.
  std::set<std::string> topics = {"lab/bench1/status", "lab/bench1/marks"};
  for (const Row& row : rows) {
    for (const char* type : {"Voltage", "Current"}) {
      const std::string topic = "lab/bench1/" + row.level + "/" + type;
      topics.insert(topic);
      const SensorPtr sensor = sensor_of(row, type);
      // Checked before use, because sensor_of gives a null pointer for an unknown UID.
      ASSERT_TRUE(sensor) << row.level;
      const DataHistory h = history(sensor);
      ASSERT_GE(h.time.size(), 20u) << topic;
      ASSERT_TRUE(subscriber.wait_for([&](const Messages& m) { return samples_of(m, topic).size() >= h.time.size(); }, 20))
          << topic << ": " << samples_of(subscriber.messages(), topic).size() << " of " << h.time.size();
      const std::vector<nlohmann::json> got = samples_of(subscriber.messages(), topic);
      ASSERT_EQ(got.size(), h.time.size()) << topic;
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i]["seq"], i + 1) << topic;
        ASSERT_EQ(got[i]["t"].get<double>(), h.time[i]) << topic << " " << i;
        ASSERT_EQ(got[i]["value"].get<double>(), h.value[i]) << topic << " " << i;
      }
    }
  }
  // A set keeps equal topics once, so the size proves them distinct: 12 boards with 2 sensors
  // each, plus status and marks, make 26.
  EXPECT_EQ(topics.size(), 2 + 2 * rows.size());  // no two alike
  // Each board's charge and energy beside its samples, under the same level.
  for (const Row& row : rows) {
    for (const char* what : {"charge", "energy"}) topics.insert("lab/bench1/" + row.level + "/" + what);
  }
  // With charge and energy there are four topics to a board: 2 + 4 * 12 = 50.
  EXPECT_EQ(topics.size(), 2 + 4 * rows.size());
  // Turns the set round: a message on a topic that is not in it, such as one split by a slash left
  // unencoded, fails.
  for (const auto& m : subscriber.messages()) EXPECT_EQ(topics.count(m.topic), 1u) << m.topic;
  // The status names each board by its UUID's bytes in full.
  const std::vector<nlohmann::json> status = statuses(subscriber.messages());
  ASSERT_FALSE(status.empty());
  std::set<std::string> named;
  for (const auto& board : status.front()["boards"]) named.insert(board["uuid"].get<std::string>());
  std::set<std::string> expected;
  for (const Row& row : on_boards) expected.insert(row.uuid);
  // Built from on_boards alone, so the board that was put into the registry without a port must
  // not be in the online status.
  EXPECT_EQ(named, expected);
  EXPECT_EQ(logs_starting("[ERROR] MQTT"), 0);
  EXPECT_EQ(logs_starting("MQTT: "), 0);
}

// A topic may have 65,535 bytes: under this prefix the short board's fit
// and the long board's do not. The library refuses the long board's
// samples; the short board's all go out all the same.
TEST_F(MqttPublishing, SamplesTheLibraryRefusesLeaveTheOtherSensorsPublishing) {
  // 65,500 bytes and "/A1/Voltage" make 65,511, which fits. The long board's "/", 60 letters and
  // "/Voltage" make 65,569, which is over the limit.
  const std::string prefix(65500, 'p');
  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), prefix + "/#");
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  const std::string long_uuid(60, 'L');
  ZamrelBoardSimOptions short_board, long_board;
  short_board.uuid = "A1";
  long_board.uuid = long_uuid;
  short_board.rate_hz = long_board.rate_hz = 200;
  auto a = start_board(short_board);
  auto b = start_board(long_board);
  scan({a.get(), b.get()});
  const auto sensor_of = [&](const std::string& uid) { return sensor_by_id(uid); };
  manager->start_data_collection();
  ZamrelMqttSettings s = settings(broker.port());
  s.topic = prefix;
  auto publisher = publish(s);
  ASSERT_TRUE(app.pump_until([&] { return history(sensor_of("A1_Voltage")).time.size() > 200; }, 20));
  end_run(*publisher);

  std::size_t refused = 0;
  for (const char* type : {"Voltage", "Current"}) {
    const std::string topic = prefix + "/A1/" + type;
    const std::size_t n = history(sensor_of(std::string("A1_") + type)).time.size();
    ASSERT_TRUE(subscriber.wait_for([&](const Messages& m) { return samples_of(m, topic).size() >= n; }, 20))
        << type << ": " << samples_of(subscriber.messages(), topic).size() << " of " << n;
    EXPECT_EQ(samples_of(subscriber.messages(), topic).size(), n) << type;
    // Every sample of the long board counts as refused; the sum over both its sensors is what the
    // closing log line has to report.
    refused += history(sensor_of(long_uuid + "_" + type)).time.size();
    // Once for each sensor, with the library's reason ("Malformed UTF-8"
    // here: it checks a topic's length with its encoding).
    const std::string said = std::string("[ERROR] MQTT: the library refuses the ") + type + " samples of board " +
                             long_uuid + " (";
    EXPECT_EQ(logs_starting(said), 1) << type;
    for (const auto& line : app.logs) {
      // The library's reason stands between the parentheses and is not compared; the text on
      // either side of it is.
      if (line.rfind(said, 0) == 0) EXPECT_NE(line.find("); they are left out of the publication"), std::string::npos) << line;
    }
  }
  // Two in all, one for each sensor of the long board: the refusal is not repeated for each
  // sample.
  EXPECT_EQ(logs_starting("[ERROR] MQTT"), 2);

  EXPECT_EQ(logs_starting("MQTT: " + std::to_string(refused) + " samples of this run were not published"), 1);
  for (const auto& m : subscriber.messages()) EXPECT_EQ(m.topic.find(long_uuid), std::string::npos);
}

// A broker that takes the connection and never answers is said during the
// run, once, however often it is retried.
TEST_F(MqttPublishing, ABrokerThatNeverAnswersIsSaidDuringTheRun) {
  // The connection itself succeeds here and the broker's answer to it is missing, a case apart
  // from a port where nobody listens.
  SilentListener silent;
  auto board = start_board();
  scan({board.get()});
  manager->start_data_collection();
  auto publisher = publish(settings(silent.port()));
  const std::string line = "[WARNING] MQTT: the broker at 127.0.0.1:" + std::to_string(silent.port()) +
                           " has not answered in 5 s; the samples wait while it is retried in the background";
  ASSERT_TRUE(app.pump_until([&] { return logs_starting(line) == 1; }, 60));
  EXPECT_GE(silent.accepted(), 1);
  // The library gives the connection up and takes another: nothing more is said.
  ASSERT_TRUE(app.pump_until([&] { return silent.accepted() >= 2; }, 60));
  end_run(*publisher);
  std::size_t total = 0;
  // With no answer from a broker nothing can have been published, so the closing line must give
  // the samples of both sensors together.
  for (const SensorPtr& sensor : manager->get_sensors()) total += history(sensor).time.size();
  EXPECT_EQ(logs_starting("[WARNING] MQTT"), 1);
  EXPECT_EQ(logs_starting("[SUCCESS] MQTT"), 0);
  EXPECT_EQ(logs_starting("[ERROR] MQTT"), 0);
  EXPECT_EQ(logs_starting("MQTT: " + std::to_string(total) + " samples of this run were not published"), 1);
}

// Sets a queue far too small for the run against a broker that is gone: the link's history must
// stay complete while the publication loses samples.
TEST_F(MqttPublishing, AFullQueueDropsSamplesFromThePublicationOnly) {
  MosquittoBroker broker(folder.path().string());
  // Read while the broker is still up; the publisher is then pointed at the same port after the
  // stop.
  const int port = broker.port();
  broker.stop();  // nobody listens there now
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 200;
  auto board = start_board(fast);
  scan({board.get()});
  manager->start_data_collection();
  ZamrelMqttSettings s = settings(port);
  // One limit for both sensors together, as the count of dropped samples below shows.
  s.queue_limit = 20;
  auto publisher = publish(s);
  ASSERT_TRUE(app.pump_until([&] { return voltage_samples() > 200; }, 20));
  end_run(*publisher);

  std::size_t total = 0;
  for (const SensorPtr& sensor : manager->get_sensors()) {
    const std::size_t n = history(sensor).time.size();
    EXPECT_EQ(n, static_cast<std::size_t>(board->data_lines_sent(sensor_kind_name(sensor->sensor_type))));
    total += n;
  }
  // With 210 samples from each sensor the total is 420: 20 stay in the queue and 400 are dropped.
  // The closing line still reports 420, because the 20 left waiting were not published either.
  EXPECT_EQ(publisher->dropped(), total - 20);
  EXPECT_EQ(logs_starting("[WARNING] MQTT: the queue of 20 samples is full"), 1);
  EXPECT_EQ(logs_starting("MQTT: " + std::to_string(total) + " samples of this run were not published"), 1);
  // Either wording is accepted for the failed connection, but the two together may appear only
  // once.
  EXPECT_EQ(logs_starting("[WARNING] MQTT: cannot reach 127.0.0.1:" + std::to_string(port)) +
                logs_starting("[WARNING] MQTT: the connection to"),
            1);
  EXPECT_EQ(logs_starting("[SUCCESS] MQTT"), 0);
  EXPECT_EQ(logs_starting("[ERROR] MQTT"), 0);
}

// The login comes from the environment and is never shown.
TEST_F(MqttPublishing, TheLoginComesFromTheEnvironment) {
  const std::string passwords = folder.file("passwords");
  // The file has to be there first: without its -c option mosquitto_passwd adds to an existing
  // file.
  write_bytes(passwords, "");
  ASSERT_EQ(std::system(("/usr/bin/mosquitto_passwd -b " + passwords + " bench s3cr3t-word >/dev/null 2>&1").c_str()),
            0);
  // A broker started as root reads its files as the user "mosquitto".
  std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add);
  std::filesystem::permissions(passwords, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  MosquittoBroker broker(folder.path().string(), "allow_anonymous false\npassword_file " + passwords + "\n");
  auto board = start_board();
  scan({board.get()});
  // The wrong password goes first, so the second pass also shows that a refused login does not
  // hinder the next run. The variables are set before publish() in each pass and removed after the
  // loop, so that later tests in this process do not inherit them.
  for (const char* password : {"wrong-word", "s3cr3t-word"}) {
    // Each pass counts its own log lines; the last run's would upset the expected single match.
    app.logs.clear();
    ::setenv("ZAMREL_MQTT_USERNAME", "bench", 1);
    ::setenv("ZAMREL_MQTT_PASSWORD", password, 1);
    manager->start_data_collection();
    auto publisher = publish(settings(broker.port()));
    const bool right = std::string(password) == "s3cr3t-word";
    const std::string expected = right ? "[SUCCESS] MQTT: publishing to" : "[ERROR] MQTT: the broker at";
    // EXPECT and not ASSERT, so that a failed wait still reaches end_run() and the publisher is
    // closed.
    EXPECT_TRUE(app.pump_until([&] { return logs_starting(expected) == 1; }, 20)) << password;
    end_run(*publisher);
    for (const auto& line : app.logs) {
      EXPECT_EQ(line.find(password), std::string::npos) << line;
      // Looked for in both passes, so the right password must not show up, even in part, while the
      // wrong one is in use.
      EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
    }
  }
  ::unsetenv("ZAMREL_MQTT_USERNAME");
  ::unsetenv("ZAMREL_MQTT_PASSWORD");
}

// Three outcomes: a valid member gives its host and port; no member gives an empty host and no
// error; a bad member gives an empty host, the default port and an error. A port of 70000 thus
// comes back as 1883, not cut to fit.
TEST(MqttSettings, TheSettingsMemberOrNothing) {
  struct Case {
    const char* json;
    const char* host;  // expected; empty: no publishing
    int port;
    bool error;
  };
  const Case cases[] = {
      {R"({"language": "en"})", "", 1883, false},
      {R"({"mqtt": {"host": "broker.lab", "topic": "lab/b1"}})", "broker.lab", 1883, false},
      {R"({"mqtt": {"host": "broker.lab", "port": 8883, "topic": "lab/b1", "cafile": "/etc/ca.pem"}})", "broker.lab",
       8883, false},
      {R"({"mqtt": {"host": "broker.lab", "port": "8883", "topic": "lab/b1"}})", "", 1883, true},
      {R"({"mqtt": {"host": "broker.lab", "port": 70000, "topic": "lab/b1"}})", "", 1883, true},
      {R"({"mqtt": {"host": "broker.lab", "topic": "lab/#"}})", "", 1883, true},
      {R"({"mqtt": {"topic": "lab/b1"}})", "", 1883, true},
      {R"({"mqtt": "broker.lab"})", "", 1883, true},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that an error from the case before cannot be taken for this one's.
    std::string error;
    const ZamrelMqttSettings s = mqtt_settings_from(nlohmann::ordered_json::parse(c.json), error);
    EXPECT_EQ(s.host, c.host) << c.json;
    EXPECT_EQ(s.port, c.port) << c.json;
    EXPECT_EQ(!error.empty(), c.error) << c.json;
  }
}

// A recorder that dies leaves the offline status behind: the broker sends
// its last will.
TEST(MqttRecorder, TheLastWillSaysOfflineWhenTheRecorderDies) {
  ScratchFolder folder;
  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), "lab/bench1/#");
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  auto board = start_board();
  // Runs as a process of its own so that it can be killed without ending the test. Its environment
  // points it at the simulator's port and at the scratch folder.
  ChildProcess recorder(ZAMREL_RECORD_PROGRAM,
                        {"--seconds", "120", "--out", folder.file("run.xlsx"), "--mqtt",
                         "127.0.0.1:" + std::to_string(broker.port()), "--topic", "lab/bench1"},
                        {{"ZAMREL_SYSTEM_PORTS", "0"},
                         {"ZAMREL_EXTRA_PORTS", board->device_path()},
                         {"APPDATA", folder.path().string()}},
                        folder.file("out.txt"), folder.file("err.txt"));
  const auto samples = [](const Messages& m) {
    std::size_t n = 0;
    for (const auto& message : m) n += message.topic == "lab/bench1/B7E2/Voltage";
    return n;
  };
  // Samples that have arrived prove that the recorder is connected, and a client hands its last
  // will to the broker when it connects.
  ASSERT_TRUE(subscriber.wait_for([&](const Messages& m) { return samples(m) >= 5; }, 30)) << read_bytes(folder.file("err.txt"));
  // SIGKILL cannot be caught, so the program has no chance to send an offline status or to
  // disconnect in order; what follows can only come from the broker.
  recorder.signal(SIGKILL);
  // The usual shell form for a death by signal: 128 + 9 = 137.
  ASSERT_EQ(recorder.wait(20), 128 + SIGKILL);
  ASSERT_TRUE(subscriber.wait_for(
      [](const Messages& m) {
        // The order of the conditions matters: back() needs a message to be there, and the payload
        // is parsed only once the topic is known to be the status.
        return !m.empty() && m.back().topic == "lab/bench1/status" &&
               nlohmann::json::parse(m.back().payload)["state"] == "offline";
      },
      30));
  const Messages got = subscriber.messages();
  // Finds the first status message, which has to be the online one although offline is the last.
  // The iterator points into got, the local list, which later messages do not change.
  const auto online = std::find_if(got.begin(), got.end(), [](const auto& m) { return m.topic == "lab/bench1/status"; });
  ASSERT_NE(online, got.end());
  EXPECT_EQ(nlohmann::json::parse(online->payload)["state"], "online");
  // Local time with milliseconds and an offset from UTC, in the form
  // 2025-12-21T07:00:00.125+00:00; regex_match requires the whole string to fit.
  EXPECT_TRUE(std::regex_match(nlohmann::json::parse(online->payload)["start"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")));
}

// --mqtt-cafile: the broker's certificate is checked against the given file.
TEST_F(MqttPublishing, TlsWithTheGivenCertificatesOnly) {
  const std::string dir = folder.path().string();
  // Both certificates are self-signed and carry the same name and address, so they differ in their
  // keys. A refusal of "other" is then due to who signed and not to a host name that does not
  // match.
  for (const char* name : {"server", "other"}) {
    const std::string command = std::string("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ") +
                                "-days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + dir + "/" +
                                name + ".key' -out '" + dir + "/" + name + ".crt' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // The broker may run as another user, who needs execute permission on the folder to reach the
  // files and read permission on the key.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add);
  std::filesystem::permissions(dir + "/server.key", std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  MosquittoBroker broker(dir, "allow_anonymous true\ncertfile " + dir + "/server.crt\nkeyfile " + dir + "/server.key\n");
  auto board = start_board();
  scan({board.get()});
  struct Case {
    std::string cafile;
    std::string expected;
  };
  // The server's own certificate serves as its CA file, being self-signed. The second file is a
  // readable certificate that did not sign the server's, and the third does not exist; each
  // failure has its own message.
  const Case cases[] = {
      {dir + "/server.crt", "[SUCCESS] MQTT: publishing to"},
      {dir + "/other.crt", "[ERROR] MQTT: the connection to 127.0.0.1:" + std::to_string(broker.port()) + " failed: "},
      {dir + "/missing.crt", "[ERROR] MQTT: cannot use the CA file " + dir + "/missing.crt"},
  };
  for (const Case& c : cases) {
    app.logs.clear();
    ZamrelMqttSettings s = settings(broker.port());
    s.cafile = c.cafile;
    manager->start_data_collection();
    ZamrelRunRecorder recorder(*manager, dir + "/runs", s);
    recorder.begin();
    // EXPECT lets the case go on to end the recorder properly even when the awaited line never
    // comes.
    EXPECT_TRUE(app.pump_until([&] { return logs_starting(c.expected) == 1; }, 20)) << c.cafile;
    manager->stop_data_collection();
    recorder.end();
    EXPECT_TRUE(recorder.finish(20));
    app.pump();
    // Exactly one success in the first case and none in the other two: publishing must not begin
    // over a connection whose certificate could not be checked.
    EXPECT_EQ(logs_starting("[SUCCESS] MQTT"), c.expected.rfind("[SUCCESS]", 0) == 0 ? 1 : 0) << c.cafile;
  }
}

}  // namespace
