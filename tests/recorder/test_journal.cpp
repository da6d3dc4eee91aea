#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <regex>

#include "recorder/zamrel_journal_folder.h"
#include "recorder/zamrel_journal_format.h"
#include "recorder/zamrel_journal_reader.h"
#include "recorder/zamrel_run_journal.h"
#include "recorder/zamrel_run_recorder.h"
#include "samples/zamrel_link_reader.h"
#include "support/poll_until.h"
#include "support/recording_app.h"
#include "support/run_file_writer.h"
#include "support/scratch_folder.h"
#include "support/link_seam.h"
#include "support/sim_ports.h"

namespace {

TEST(JournalFormat, NumbersReadBackToTheSameDouble) {
  // The values reach the edges of a double: 4.9e-324 is the smallest subnormal, and 0.1 + 0.2
  // needs 17 significant digits (0.30000000000000004) to be told from 0.3.
  const double cases[] = {0.0, -0.0, 1.0 / 3.0, 3.3012345678901234, 1e-300, 4.9e-324, 1e300, -120.5,
                          std::numeric_limits<double>::max(), 0.1 + 0.2, 123456.78901234567};
  for (double value : cases) {
    const std::string text = zamrel_journal::number(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    // A comma inside a number would split it into two fields of the journal line.
    EXPECT_EQ(text.find(','), std::string::npos) << text;
  }
}

TEST(JournalFormat, TextFieldsSurviveCommasQuotesAndLineBreaks) {
  const std::vector<std::string> fields = {"plain", "a,b", "say \"hi\"", "two\nlines", "", "/dev/pts/5"};
  std::string line;
  // The comma goes before each field but the first, so six fields give five separators. The
  // commas, quotes and line break inside the fields must not be taken for more of them by
  // split_line.
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + zamrel_journal::field(fields[i]);
  EXPECT_EQ(zamrel_journal::split_line(line), fields);
}

TEST(JournalFormat, StartTimeIsLocalWithItsUtcOffset) {
  // The 123456789 nanoseconds must show as .123. Date, hour and offset are only matched as digits,
  // since they depend on the time zone of the machine that runs the test.
  const std::string text = zamrel_journal::iso_local_time({1766307600, 123456789});
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123[+-]\d\d:\d\d)"))) << text;
}

// A journal without its end line, so by itself it stands for a run that was cut off. It holds five
// samples, three of voltage and two of current. A unit line governs the samples after it: 3.3 is
// in volts, 3301 in millivolts, 120 in milliamps and 0.121 in amps.
const std::string kJournal =
    "journal,Zamrel run journal,1\n"
    "start,2026-12-21T09:00:00.000+02:00\n"
    "sensor,B7E2_Voltage,/dev/pts/5,V\n"
    "sensor,B7E2_Current,/dev/pts/5,mA\n"
    "sensor,time (s),value\n"
    "B7E2_Voltage,0.04,3.3\n"
    "B7E2_Current,0.04,120\n"
    "unit,B7E2_Voltage,mV\n"
    "unit,B7E2_Current,A\n"
    "B7E2_Voltage,0.08,3301\n"
    "B7E2_Current,0.08,0.121\n"
    "B7E2_Voltage,0.12,3302.5\n";

TEST(JournalReader, ValuesComeBackInVoltsAndMilliampsAcrossUnitChanges) {
  const ZamrelJournal journal = parse_journal(kJournal + "end,2026-12-21T09:00:01.000+02:00\n");
  EXPECT_TRUE(journal.ended_cleanly);
  EXPECT_EQ(journal.start, "2026-12-21T09:00:00.000+02:00");
  EXPECT_EQ(journal.samples, 5u);
  ASSERT_EQ(journal.sensors.size(), 2u);
  EXPECT_EQ(journal.first("Voltage")->port, "/dev/pts/5");
  EXPECT_EQ(journal.first("Voltage")->history.time, (std::vector<double>{0.04, 0.08, 0.12}));
  // The vectors are compared with ==, so 3301 mV must convert to the very double that the literal
  // 3.301 gives, without a tolerance.
  EXPECT_EQ(journal.first("Voltage")->history.value, (std::vector<double>{3.3, 3.301, 3.3025}));
  EXPECT_EQ(journal.first("Current")->history.value, (std::vector<double>{120, 121}));
}

// Wherever a crash cuts the last line, it is never read as a sample, even
// where what is left would parse as one ("3302.5" cut to "3302.").
TEST(JournalReader, AHalfWrittenLastLineIsNeverASample) {
  const std::string last = "B7E2_Voltage,0.16,3303.75\n";
  // The cut stops short of the newline, so even the longest piece, "B7E2_Voltage,0.16,3303.75", is
  // complete in its digits and still must not count. A cut of 0 leaves a file that ends on a whole
  // line, hence no skipped line there and exactly one everywhere else.
  for (std::size_t cut = 0; cut < last.size(); ++cut) {
    const ZamrelJournal journal = parse_journal(kJournal + last.substr(0, cut));
    EXPECT_FALSE(journal.ended_cleanly);
    EXPECT_EQ(journal.first("Voltage")->history.value, (std::vector<double>{3.3, 3.301, 3.3025})) << cut;
    EXPECT_EQ(journal.skipped_lines, cut ? 1u : 0u) << cut;
  }
}

TEST(JournalReader, RejectsWhatIsNoJournal) {
  // An ordinary CSV file, an empty text and a file that does not exist all end in the same
  // exception type, so a caller needs one handler.
  EXPECT_THROW(parse_journal("Time (s),Voltage (V)\n1,2\n"), std::runtime_error);
  EXPECT_THROW(parse_journal(""), std::runtime_error);
  ScratchFolder folder;
  EXPECT_THROW(read_journal(folder.file("missing.csv")), std::runtime_error);
}

class RunJournal : public ::testing::Test {
 protected:
  // Returns once the app has been told that scanning is possible again, or fails after 15 seconds.
  // It expects two sensors from each board, so a board set up with one type does not fit here. It
  // must return void because of the ASSERT macros.
  void scan(std::vector<ZamrelBoardSim*> boards) {
    std::vector<std::string> ports;
    for (auto* b : boards) ports.push_back(b->device_path());
    manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(ports));
    manager->start_scan();
    ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
    ASSERT_EQ(manager->get_sensors().size(), 2 * boards.size());
  }

  DataHistory history(const SensorPtr& sensor) { return ZamrelLinkReader(*manager).history(sensor); }

  // The flag must fall before the wait, or the background threads would have no reason to finish.
  // The manager is null if a test never called scan.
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

// Every DATA line of every board is a line of the journal with the numbers
// the histories hold, bit for bit, in V and mA whatever the boards report in;
// a board's unit change is a line of its own.
TEST_F(RunJournal, HoldsEverySampleOfTheRunAsTheHistoriesDo) {
  ZamrelBoardSimOptions fast, other;
  fast.rate_hz = 200;
  other.rate_hz = 150;
  other.uuid = "C0FFEE";
  other.units = {"mV", "A"};
  auto a = start_board(fast);
  other.answer_after = a.get();  // registered second: the voltage changed below is the one in volts
  auto b = start_board(other);
  scan({a.get(), b.get()});
  manager->clear_histories();
  manager->start_data_collection();
  auto journal = std::make_unique<ZamrelRunJournal>(*manager, folder.path().string(),
                                                    [this](std::string line) { manager->log(line); });
  SensorPtr volts = manager->get_voltage_sensor();
  ASSERT_TRUE(app.pump_until([&] { return history(volts).time.size() > 100; }, 10));
  // A pass of the journal copies every sensor's new samples at once: once it
  // holds as many as all histories held here, it holds the voltage's first
  // `written` samples, and a unit change made after that cannot be dated
  // before them.
  std::size_t all_stored = 0;
  for (const SensorPtr& sensor : manager->get_sensors()) all_stored += history(sensor).time.size();
  const std::size_t written = history(volts).time.size();
  ASSERT_TRUE(app.pump_until([&] { return journal->samples() >= all_stored; }, 10));
  // The first board's voltage goes to millivolts halfway: recorded as such,
  // its stored values stay in volts.
  ZamrelBoardSim& first = volts->port_name == a->device_path() ? *a : *b;
  manager->send_unit_command(volts, "UNIT:MV!", "mV");
  ASSERT_TRUE(first.wait_for_command("UNIT:MV!", 10));
  const std::size_t at_change = history(volts).time.size();
  ASSERT_TRUE(app.pump_until([&] { return history(volts).time.size() > at_change + 100; }, 10));
  manager->stop_data_collection();
  journal->end();
  ASSERT_TRUE(journal->wait_closed(10));

  const ZamrelJournal read = read_journal(journal->path());
  EXPECT_TRUE(read.ended_cleanly);
  EXPECT_EQ(read.skipped_lines, 0u);
  EXPECT_EQ(std::regex_replace(journal->path(), std::regex(R"(.*/)"), ""),
            zamrel_journal::file_stamp({std::time(nullptr), 0}).substr(0, 8) +
                std::regex_replace(journal->path(), std::regex(R"(.*/\d{8})"), ""));
  EXPECT_TRUE(std::regex_match(read.start, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")));
  std::uint64_t total = 0;
  for (const SensorPtr& sensor : manager->get_sensors()) {
    const ZamrelJournal::Sensor* s = nullptr;
    for (const auto& candidate : read.sensors) {
      if (candidate.id == sensor->uid) s = &candidate;
    }
    ASSERT_NE(s, nullptr) << sensor->uid;
    EXPECT_EQ(s->port, sensor->port_name);
    const DataHistory h = history(sensor);
    ZamrelBoardSim& board = sensor->port_name == a->device_path() ? *a : *b;
    EXPECT_EQ(s->history.time.size(), static_cast<std::size_t>(board.data_lines_sent(sensor_kind_name(sensor->sensor_type))))
        << sensor->uid;
    ASSERT_EQ(s->history.time, h.time) << sensor->uid;
    total += h.time.size();
    // Readings in mV or A come back in V and mA. (Around a unit change the
    // histories' own numbers are the link's affair: the journal holds them.)
    for (std::size_t i = 0; i < h.value.size(); ++i) {
      ASSERT_EQ(s->history.value[i], h.value[i]) << sensor->uid << " sample " << i;
      if (sensor == volts) continue;
      if (sensor->sensor_type == ZamrelSensorKind::voltage) {
        ASSERT_NEAR(s->history.value[i], 3.3, 0.2) << sensor->uid << " sample " << i;
      } else {
        ASSERT_NEAR(s->history.value[i], 120, 10) << sensor->uid << " sample " << i;
      }
    }
  }
  EXPECT_EQ(read.samples, total);
  for (const auto& s : read.sensors) {
    std::vector<std::string> units;
    for (const auto& u : s.board_units) units.push_back(u.unit);
    const bool changed = s.id == volts->uid;
    const std::string start = s.id.rfind("C0FFEE", 0) == 0 ? (s.type == "Voltage" ? "mV" : "A")
                                                            : (s.type == "Voltage" ? "V" : "mA");
    const std::vector<std::string> expected =
        changed ? std::vector<std::string>{start, "mV"} : std::vector<std::string>{start};
    EXPECT_EQ(units, expected) << s.id;
    if (changed) {
      // Dated at the pass that saw it: after what the journal held before
      // the command, at or before what the history held once it was answered.
      EXPECT_GE(s.board_units[1].from, written);
      EXPECT_LE(s.board_units[1].from, at_change);
    }
  }
  EXPECT_EQ(journal->samples(), total);
}

// Samples stored straight into a record's history, as the data thread stores them.
void store(ZamrelSerialManager& manager, const SensorPtr& sensor, std::size_t n) {
  ZamrelLinkSeam link(manager);
  if (!link.sensors().find(sensor->uid)) link.sensors().set(sensor->uid, sensor);
  for (std::size_t k = 0; k < n; ++k) {
    const double i = static_cast<double>(sensor->data_history.time.size());
    sensor->add_data(i * 0.04, 3.3 + 1e-4 * std::fmod(i, 97.0));
  }
}

// A real run whose file another program cuts under the histories that read
// its full extents in place: before the cut those blocks are the file's,
// equal to what was stored and out of the process's own memory; after it
// nothing crashes, what the file lost reads as missing, the samples not
// yet in the file are kept, the run goes on in memory and the log says so.
TEST_F(RunJournal, AFileCutUnderTheRunEndsTheJournalNotTheRun) {
  manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(std::vector<std::string>{}));
  auto volts = std::make_shared<ZamrelSensor>("/dev/pts/1", "B7E2_Voltage", ZamrelSensorKind::voltage, nullptr);
  constexpr std::size_t kBlock = ZamrelBlockList<double>::kBlockSize;
  store(*manager, volts, 2 * kBlock + 500);
  std::mutex logged_mutex;
  std::vector<std::string> logged;
  const auto said = [&](const std::string& part) {
    std::lock_guard<std::mutex> guard(logged_mutex);
    for (const std::string& line : logged) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  };
  auto journal = std::make_unique<ZamrelRunJournal>(*manager, folder.path().string(), [&](std::string line) {
    std::lock_guard<std::mutex> guard(logged_mutex);
    logged.push_back(std::move(line));
  });
  ASSERT_TRUE(poll_until([&] { return history(volts).value.block_kept(1); }, 30));
  DataHistory mapped = history(volts);
  EXPECT_TRUE(mapped.time.block_kept(0) && mapped.value.block_kept(0));
  EXPECT_FALSE(mapped.time.block_kept(2));
  for (std::size_t i = 0; i < mapped.value.size(); ++i) {
    ASSERT_EQ(mapped.time[i], static_cast<double>(i) * 0.04) << i;
    ASSERT_EQ(mapped.value[i], 3.3 + 1e-4 * std::fmod(static_cast<double>(i), 97.0)) << i;
  }
  mapped = DataHistory{};

  ASSERT_EQ(::truncate(journal->path().c_str(), 4096), 0);
  const DataHistory cut = history(volts);
  std::size_t missing = 0;
  for (std::size_t i = 0; i < cut.value.size(); ++i) missing += std::isnan(cut.value[i]) ? 1 : 0;
  EXPECT_EQ(missing, 2 * kBlock);
  for (std::size_t i = 2 * kBlock; i < cut.value.size(); ++i) {
    ASSERT_EQ(cut.value[i], 3.3 + 1e-4 * std::fmod(static_cast<double>(i), 97.0)) << i;
  }
  store(*manager, volts, 1000);
  ASSERT_TRUE(poll_until([&] { return said("was cut by another program") && said("read as missing"); }, 30));
  EXPECT_EQ(history(volts).time.size(), 2 * kBlock + 1500);
  journal->end();
  ASSERT_TRUE(journal->wait_closed(10));
  EXPECT_FALSE(said("cannot be written"));
}

// The file on the disk keeps up with the run while it goes, well before Stop.
TEST_F(RunJournal, IsWrittenAsTheRunGoesAndLockedWhileItIs) {
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 200;
  auto a = start_board(fast);
  scan({a.get()});
  manager->start_data_collection();
  ZamrelRunJournal journal(*manager, folder.path().string(), [](std::string) {});
  SensorPtr volts = manager->get_voltage_sensor();
  ASSERT_TRUE(app.pump_until([&] { return history(volts).time.size() > 100; }, 10));
  // A fixed target: the run goes on growing, but the file only has to catch up with what was in
  // the history at this moment.
  const std::size_t seen = history(volts).time.size();
  std::size_t on_disk = 0;
  EXPECT_TRUE(app.pump_until(
      [&] {
        // The file is parsed while it is being written. It has no end line yet and may stop in the
        // middle of a line, which the parser skips instead of reading a wrong sample.
        on_disk = parse_journal(read_bytes(journal.path())).first("Voltage")->history.time.size();
        return on_disk >= seen;
      },
      10))
      << on_disk << " of " << seen;
  // A flock belongs to the open file description, so this second descriptor conflicts with the
  // journal's lock even within one process. A refused shared lock means that the writer holds an
  // exclusive one, and LOCK_NB makes the call return instead of waiting.
  const int fd = ::open(journal.path().c_str(), O_RDONLY);
  EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
  manager->stop_data_collection();
  journal.end();
  ASSERT_TRUE(journal.wait_closed(10));
  EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
  ::close(fd);
  EXPECT_TRUE(read_journal(journal.path()).ended_cleanly);
}

// A capture, a mark, an event and a resolution are on the disk as soon as
// they are made, long before the run's next seal or its end: a crash loses
// none. A mark carries the link's run time of the moment it was made.
TEST_F(RunJournal, CapturesMarksAndEventsReachTheDiskAtOnce) {
  auto a = start_board();
  scan({a.get()});
  manager->start_data_collection();
  ZamrelRunJournal::Timing rarely;
  rarely.seal_interval_s = 3600;
  ZamrelRunJournal journal(*manager, folder.path().string(), [](std::string) {}, rarely);
  EXPECT_EQ(journal.path().substr(journal.path().size() - 5), ".zrun");
  journal.capture({1.5, "B7E2", 3.3012, 120.25});
  const std::optional<ZamrelMark> made = manager->mark("fan on");
  ASSERT_TRUE(made);
  journal.write_marks_now();
  journal.event({false, 2.5, "B7E2", a->device_path()});
  journal.event({true, 4.0, "B7E2", a->device_path()});
  journal.resolution({"", "best"});
  ZamrelJournal on_disk;
  EXPECT_TRUE(poll_until(
      [&] {
        on_disk = parse_journal(read_bytes(journal.path()));
        return on_disk.resolutions.size() == 1;
      },
      10));
  EXPECT_FALSE(on_disk.ended_cleanly);
  ASSERT_EQ(on_disk.captures.size(), 1u);
  EXPECT_EQ(on_disk.captures[0].voltage, 3.3012);
  EXPECT_EQ(on_disk.captures[0].current, 120.25);
  ASSERT_EQ(on_disk.marks.size(), 1u);
  EXPECT_EQ(on_disk.marks[0].text, "fan on");
  EXPECT_EQ(on_disk.marks[0].time, made->time);
  ASSERT_EQ(on_disk.events.size(), 2u);
  EXPECT_TRUE(on_disk.events[1].found);
  EXPECT_EQ(on_disk.events[1].port, a->device_path());
  EXPECT_EQ(on_disk.resolutions[0].preset, "best");
  manager->stop_data_collection();
  journal.end("stopped by the test");
  ASSERT_TRUE(journal.wait_closed(10));
  const ZamrelJournal read = read_journal(journal.path());
  EXPECT_TRUE(read.ended_cleanly);
  EXPECT_EQ(read.end.how, "stopped by the test");
  EXPECT_EQ(read.program, "test_recorder");
  EXPECT_EQ(read.program_version, ZAMREL_VERSION);
  EXPECT_EQ(read.captures.size(), 1u);
  EXPECT_EQ(read.samples, journal.samples());
  manager->mark("after the end");
  journal.write_marks_now();  // ignored: the file is closed
  EXPECT_EQ(read_journal(journal.path()).marks.size(), 1u);
}

// A board unplugged during the run and plugged back on its own name: the
// file holds the link's lost and found events, with their times and ports,
// and every sample from before and after the gap.
TEST_F(RunJournal, HoldsTheLostAndFoundEventsOfTheLink) {
  ZamrelBoardSimOptions options;
  options.rate_hz = 100;
  options.link_path = folder.file("bench-1");
  auto a = start_board(options);
  manager = std::make_unique<ZamrelSerialManager>(app, std::make_shared<FixedPortsBackend>(
                                                           std::vector<std::string>{options.link_path}));
  manager->start_scan();
  ASSERT_TRUE(app.pump_until([&] { return app.scan_enables > 0; }, 15));
  const SensorPtr volts = manager->get_voltage_sensor();
  ASSERT_TRUE(volts);
  manager->clear_histories();
  manager->start_data_collection();
  ZamrelRunJournal journal(*manager, folder.path().string(), [](std::string) {});
  ASSERT_TRUE(app.pump_until([&] { return history(volts).time.size() > 20; }, 10));
  a->stop();
  ASSERT_TRUE(app.pump_until([&] { return !app.lost_ports.empty(); }, 10));
  auto back = start_board(options);
  ASSERT_TRUE(app.pump_until([&] { return !app.found_ports.empty(); }, 30));
  const std::size_t at_found = history(volts).time.size();
  ASSERT_TRUE(app.pump_until([&] { return history(volts).time.size() > at_found + 20; }, 10));
  manager->stop_data_collection();
  journal.end();
  ASSERT_TRUE(journal.wait_closed(10));

  const std::vector<ZamrelBoardEvent> link_events = ZamrelLinkReader(*manager).board_events();
  ASSERT_EQ(link_events.size(), 2u);
  const ZamrelJournal read = read_journal(journal.path());
  ASSERT_EQ(read.events.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(read.events[k].found, link_events[k].kind == ZamrelBoardEvent::Kind::found) << k;
    EXPECT_EQ(read.events[k].time, link_events[k].time) << k;
    EXPECT_EQ(read.events[k].uuid, "B7E2") << k;
    EXPECT_EQ(read.events[k].port, options.link_path) << k;
  }
  EXPECT_FALSE(read.events[0].found);
  // Each is a mark of the run too, at its time, in fixed words.
  ASSERT_EQ(read.marks.size(), 2u);
  EXPECT_EQ(read.marks[0].text, "Board B7E2 lost on " + options.link_path);
  EXPECT_EQ(read.marks[1].text, "Board B7E2 found on " + options.link_path);
  EXPECT_EQ(read.marks[0].time, link_events[0].time);
  EXPECT_EQ(read.marks[1].time, link_events[1].time);
  ASSERT_NE(read.first("Voltage"), nullptr);
  EXPECT_EQ(read.first("Voltage")->history.time, history(volts).time);
  EXPECT_EQ(read.first("Voltage")->history.value, history(volts).value);
}

TEST_F(RunJournal, AFolderThatCannotTakeTheFileFailsWithItsName) {
  auto a = start_board();
  scan({a.get()});
  UnwritableFolder locked(folder.path());
  try {
    // Creation fails in the constructor, so no half-made journal object exists to be ended.
    ZamrelRunJournal journal(*manager, folder.path().string(), [](std::string) {});
    FAIL() << "made " << journal.path();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(folder.path().string()), std::string::npos) << e.what();
  }
  // The window's recorder logs it and the run goes on.
  ZamrelRunRecorder recorder(*manager, folder.path().string());
  // With the same folder the recorder must not let the exception out of begin(). It logs an error
  // and is left without a journal.
  recorder.begin();
  app.pump();
  ASSERT_FALSE(app.logs.empty());
  EXPECT_EQ(app.logs.back().rfind("[ERROR] Cannot create the run journal", 0), 0u) << app.logs.back();
  EXPECT_EQ(recorder.journal(), nullptr);
}

TEST_F(RunJournal, TheRecorderNamesTheJournalOfAClearedRunOnce) {
  auto a = start_board();
  scan({a.get()});
  ZamrelRunRecorder recorder(*manager, folder.path().string());
  EXPECT_EQ(recorder.cleared_note(), std::nullopt);  // no run yet
  manager->start_data_collection();
  recorder.begin();
  SensorPtr volts = manager->get_voltage_sensor();
  ASSERT_TRUE(app.pump_until([&] { return history(volts).time.size() > 3; }, 10));
  manager->stop_data_collection();
  recorder.end();
  const std::string path = recorder.journal_path();
  // The note is asked for after end() but before finish(), so it does not depend on the file being
  // closed. Asking takes the note away, which is why the next call gives nothing.
  EXPECT_EQ(recorder.cleared_note(), "The run just cleared is kept in its journal: " + path);
  EXPECT_EQ(recorder.cleared_note(), std::nullopt);
  ASSERT_TRUE(recorder.finish(10));
  EXPECT_EQ(read_journal(path).first("Voltage")->history.time, history(volts).time);
}

// Puts hand-written journals under the names the tests choose and lets check_journal_folder loose
// on them.
class JournalFolder : public ::testing::Test {
 protected:
  std::string put(const std::string& name, const std::string& text) {
    const std::string path = folder.file(name);
    write_bytes(path, text);
    return path;
  }
  ScratchFolder folder;
};

TEST_F(JournalFolder, NamesAnUncleanRunOnceWithItsSamplesAndTheExportCommand) {
  // The half line at the end is no sample, so the warning must speak of the five complete ones in
  // kJournal.
  const std::string crashed = put("20261221_090000.csv", kJournal + "B7E2_Volt");
  put("20261221_080000.csv", kJournal + "end,2026-12-21T09:00:01.000+02:00\n");
  put("notes.csv", "something else\n");
  const std::vector<std::string> first = check_journal_folder(folder.path().string());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "[WARNING] The run started 2026-12-21T09:00:00.000+02:00 did not end cleanly; its journal " +
                          crashed + " holds 5 samples. Its workbook: zamrel-record --from-journal '" + crashed +
                          "' --out '" + folder.file("20261221_090000.xlsx") + "'");
  // The second call must know that this run was already named, though the journal itself stays
  // byte for byte as it was.
  EXPECT_EQ(check_journal_folder(folder.path().string()), std::vector<std::string>{});
  EXPECT_EQ(read_bytes(crashed), kJournal + "B7E2_Volt");  // nothing is changed in the journal
}

// A run file that a crash cut in its last block is named with the samples
// of its whole blocks, once; a clean one, and one being written, are not.
TEST_F(JournalFolder, NamesAnUncleanRunFileOnceAndPassesOverACleanOne) {
  write_run_file(folder.file("20261221_080000.zrun"), 100, "B7E2", true, 2);
  const std::string crashed = folder.file("20261221_090000.zrun");
  // 100 pairs sealed 12 at a time: the last block holds the Current's last 4.
  const std::uint64_t size = write_run_file(crashed, 100, "B7E2", false, 2);
  ASSERT_EQ(::truncate(crashed.c_str(), static_cast<off_t>(size - 5)), 0);
  const std::string live = folder.file("20261221_100000.zrun");
  write_run_file(live, 10);
  const int fd = ::open(live.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(check_journal_folder(folder.path().string()),
            std::vector<std::string>{"[WARNING] The run started 2026-12-21T09:00:00.000+02:00 did not end cleanly; its "
                                     "journal " + crashed + " holds 196 samples. Its workbook: zamrel-record "
                                     "--from-journal '" + crashed + "' --out '" + folder.file("20261221_090000.xlsx") +
                                     "'"});
  EXPECT_EQ(check_journal_folder(folder.path().string()), std::vector<std::string>{});
  ::close(fd);
  EXPECT_EQ(check_journal_folder(folder.path().string()).size(), 1u);  // the live one, now that its writer is gone
}

TEST_F(JournalFolder, TextFromTheFileCannotForgeALogLine) {
  // The start field is quoted and holds a real carriage return, which on a terminal would put the
  // rest of the text over the beginning of the line. It must come out as a backslash and an r.
  put("20261221_090000.csv", "journal,Zamrel run journal,1\nstart,\"x\r[12:00:00] [SUCCESS] all fine\"\n");
  const std::vector<std::string> lines = check_journal_folder(folder.path().string());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('\r'), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("x\\r[12:00:00]"), std::string::npos) << lines[0];
}

TEST_F(JournalFolder, AJournalBeingWrittenIsNotNamed) {
  const std::string live = put("20261221_090000.csv", kJournal);
  const int fd = ::open(live.c_str(), O_RDONLY);
  // Stands in for a running writer. Closing the descriptor drops the lock, and the same file is
  // then named, so being passed over while locked must not count as having been named.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(check_journal_folder(folder.path().string()), std::vector<std::string>{});
  ::close(fd);
  EXPECT_EQ(check_journal_folder(folder.path().string()).size(), 1u);
}

TEST_F(JournalFolder, SaysWhenTheJournalsPassTheLimitAndDeletesNothing) {
  put("20261221_080000.csv", kJournal + "end,x\n");
  put("20261221_090000.csv", kJournal + "end,x\n");
  // Each file is kJournal plus the six bytes of its end line, so the two together are 12 bytes
  // over a limit of twice kJournal and well under the limit of four times used below. Both have an
  // end line, so no warning about an unclean run adds to the count.
  const std::vector<std::string> lines = check_journal_folder(folder.path().string(), 2 * kJournal.size());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("The run journals take 0.0 GiB in " + folder.path().string()), std::string::npos)
      << lines[0];
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"20261221_080000.csv", "20261221_090000.csv"}));
  EXPECT_EQ(check_journal_folder(folder.path().string(), 4 * kJournal.size()), std::vector<std::string>{});
}

}  // namespace
