/*
 * Runs the recorder program as a child process against simulated boards and checks what it leaves
 * behind: exit status, printed text, CSV file, workbook, run journal and broker messages. The
 * simulator counts the lines it sent and the charge it gave, and the tests hold the recorder's
 * output against those counts. Boards have to be started before the recorder, because their port
 * paths reach it through its environment. The tests of the fixture share its scratch folder layout
 * and its two output files, which are read back after a run or polled while one is going on. The
 * first test needs no process: it calls the argument parser directly with a table of command
 * lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "analysis/zamrel_gaps.h"
#include "analysis/zamrel_stretch.h"
#include "recorder/zamrel_journal_reader.h"
#include "recorder/zamrel_record_options.h"
#include "runfile/zamrel_run_file_writer.h"
#include "support/child_process.h"
#include "support/journal_writer.h"
#include "support/mosquitto_broker.h"
#include "support/poll_until.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"
#include "support/xlsx_reader.h"

namespace {

// Goes through a table of command lines and then looks closely at two accepted ones, for values
// the table cannot show: how the shared condition flags spread, and the default broker port.
TEST(RecordArguments, EveryActionAndWhatIsWrong) {
  struct Case {
    // Without the program's name, which the loop puts in front as argv[0].
    std::vector<const char*> args;
    // Part of the expected message; it is searched for inside the parser's text, so the wording
    // around it may change.
    const char* error;  // nullptr: accepted
    // Compared in accepted rows only. In a row with an error it is a filler, as there are no
    // options to read it from.
    ZamrelRecordOptions::Action action;
  };
  using A = ZamrelRecordOptions::Action;
  // Some rows differ in one detail that decides the outcome. A flag is not taken as the value of
  // the flag before it (--out --csv), yet a negative number is (-0.5 volts). A level in volts may
  // be below 0, while charge and current have to be above it. The clock wants two digits for the
  // hour, so 7:05 is refused and 23:59 accepted. --seconds 0 is a valid run, -1 is not.
  const Case cases[] = {
      {{"--help"}, nullptr, A::help},
      {{"--list"}, nullptr, A::list},
      {{"--seconds", "2.5", "--out", "r.xlsx"}, nullptr, A::record},
      {{"--seconds", "3", "--csv", "r.csv", "--resolution", "best"}, nullptr, A::record},
      {{"--seconds", "3", "--out", "r.xlsx", "--mqtt", "localhost:1884", "--topic", "lab/b1"}, nullptr, A::record},
      {{"--from-journal", "j.csv", "--out", "r.xlsx"}, nullptr, A::from_journal},
      {{}, "give one of", A::help},
      {{"--list", "--seconds", "2", "--out", "r.xlsx"}, "give one of", A::help},
      {{"--version"}, nullptr, A::version},
      {{"--seconds", "0", "--out", "r.xlsx"}, nullptr, A::record},
      {{"--seconds", "2", "--mqtt", "localhost", "--topic", "lab/b1"}, nullptr, A::record},
      {{"--seconds", "-1", "--out", "r.xlsx"}, "--seconds wants", A::help},
      {{"--seconds", "inf", "--out", "r.xlsx"}, "--seconds wants", A::help},
      {{"--seconds", "two", "--out", "r.xlsx"}, "--seconds wants", A::help},
      {{"--seconds", "2"}, "--seconds wants --out FILE, --csv FILE, --mqtt HOST --topic PREFIX or more", A::help},
      {{"--seconds", "2", "--topic", "lab/b1"}, "--mqtt and --topic", A::help},
      {{"--seconds", "2", "--out"}, "--out wants", A::help},
      {{"--seconds", "2", "--out", "--csv", "r.csv"}, "--out wants", A::help},
      {{"--seconds", "2", "--out", "r.xlsx", "--resolution", "turbo"}, "--resolution wants", A::help},
      {{"--seconds", "2", "--out", "r.xlsx", "--mqtt", "host:99999", "--topic", "t"}, "port from 1", A::help},
      {{"--seconds", "2", "--out", "r.xlsx", "--mqtt", "host"}, "--mqtt and --topic", A::help},
      {{"--seconds", "2", "--out", "r.xlsx", "--mqtt", "h", "--topic", "lab/#"}, "may not hold", A::help},
      {{"--seconds", "2", "--out", "same", "--csv", "same"}, "same file", A::help},
      {{"--list", "--out", "r.xlsx"}, "--list takes no", A::help},
      {{"--from-journal", "j.csv"}, "--from-journal wants --out", A::help},
      {{"--password", "secret"}, "unknown argument \"--password\"", A::help},
      {{"--until-voltage-below", "3.3", "--out", "r.xlsx"}, nullptr, A::record},
      {{"--until-clock", "23:59", "--until-charge", "5", "--samples", "3", "--board", "B7E2", "--warn-only",
        "--seconds", "2", "--csv", "r.csv"},
       nullptr,
       A::record},
      {{"--until-voltage-above", "-0.5", "--until-current-below", "20", "--until-energy", "1e3", "--out", "r.xlsx"},
       nullptr,
       A::record},
      {{"--until-clock", "24:00", "--out", "r.xlsx"}, "--until-clock wants HH:MM", A::help},
      {{"--until-clock", "7:05", "--out", "r.xlsx"}, "--until-clock wants HH:MM", A::help},
      {{"--until-charge", "0", "--out", "r.xlsx"}, "--until-charge wants a number above 0 of mAh", A::help},
      {{"--until-current-below", "-3", "--out", "r.xlsx"}, "wants a number above 0 of milliamperes", A::help},
      {{"--until-voltage-below", "low", "--out", "r.xlsx"}, "--until-voltage-below wants a number of volts", A::help},
      {{"--until-power", "3", "--out", "r.xlsx"}, "unknown argument \"--until-power\"", A::help},
      {{"--until-charge", "5", "--samples", "0", "--out", "r.xlsx"}, "--samples wants a whole number", A::help},
      {{"--seconds", "2", "--warn-only", "--out", "r.xlsx"}, "go with an --until flag", A::help},
      {{"--until-charge", "5"}, "--seconds wants --out FILE", A::help},
      {{"--list", "--until-charge", "5"}, "--list takes no", A::help},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"zamrel-record"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ZamrelRecordArguments parsed = parse_record_arguments(static_cast<int>(argv.size()), argv.data());
    // The command line as one string, so that a failure names its row of the table.
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    if (c.error) {
      // A refused command line gives no options at all, not options filled in part, and its reason
      // is in error.
      EXPECT_FALSE(parsed.options) << joined;
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << joined << "-> " << parsed.error;
    } else {
      // ASSERT, because the next line reads through the optional.
      ASSERT_TRUE(parsed.options) << joined << "-> " << parsed.error;
      EXPECT_EQ(parsed.options->action, c.action) << joined;
    }
  }
  // Two conditions followed by one --samples, one --board and one --warn-only: the three are
  // expected on both conditions, not just on the one nearest to them.
  const char* until[] = {"zamrel-record", "--until-voltage-below", "3.3", "--until-charge", "4", "--samples", "7",
                         "--board", "B7E2", "--warn-only", "--out", "r.xlsx"};
  // The count is written by hand and has to follow the array: 12 entries with the program's name,
  // and 9 for the array further down.
  const ZamrelRecordArguments with_until = parse_record_arguments(12, until);
  ASSERT_TRUE(with_until.options) << with_until.error;
  // No --seconds was given. The 0 is the same value --seconds 0 gives, so such a run has no
  // duration that would end it.
  EXPECT_EQ(with_until.options->seconds, 0);
  ASSERT_EQ(with_until.options->conditions.size(), 2u);
  for (const ZamrelStopCondition& c : with_until.options->conditions) {
    EXPECT_EQ(c.samples, 7u);
    EXPECT_EQ(c.board, "B7E2");
    EXPECT_TRUE(c.warn_only);
  }
  EXPECT_EQ(with_until.options->conditions[0].text(), "voltage below 3.3 V for 7 samples");
  // The text of a charge condition leaves out the number of samples, although its samples field
  // holds 7 as checked above.
  EXPECT_EQ(with_until.options->conditions[1].text(), "charge reaching 4 mAh");
  const char* mqtt[] = {"zamrel-record", "--seconds", "1", "--out", "r.xlsx", "--mqtt", "broker.lab", "--topic", "lab"};
  const ZamrelRecordArguments parsed = parse_record_arguments(9, mqtt);
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->mqtt_host, "broker.lab");
  // No port in "broker.lab", so MQTT's usual port 1883 is filled in.
  EXPECT_EQ(parsed.options->mqtt_port, 1883);
}

// Starts the recorder and reads back its traces. GoogleTest builds a new fixture for each test, so
// a test begins with an empty folder; several runs inside one test share it, and their journals
// add up there.
class RecordProgram : public ::testing::Test {
 protected:
  // Starts zamrel-record on the given boards' ports (none: an empty list).
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args,
                                      const std::vector<ZamrelBoardSim*>& boards = {}) {
    // Joins the port paths with colons: two boards at /dev/pts/3 and /dev/pts/4 give
    // "/dev/pts/3:/dev/pts/4". Without boards a path that does not exist is passed instead of an
    // empty value.
    std::string ports;
    for (auto* b : boards) ports += (ports.empty() ? "" : ":") + b->device_path();
    // APPDATA points into the scratch folder, which is where journals() then finds the ZamrelApp
    // folder. Without it a run would leave its journal outside the test's folder.
    std::map<std::string, std::string> env = {{"ZAMREL_SYSTEM_PORTS", "0"},
                                              {"ZAMREL_EXTRA_PORTS", ports.empty() ? "/nonexistent/port" : ports},
                                              {"APPDATA", folder.path().string()}};
    // The same two file names serve each start, so what one run printed has to be checked before
    // the next one is started.
    return std::make_unique<ChildProcess>(ZAMREL_RECORD_PROGRAM, args, env, folder.file("out.txt"),
                                          folder.file("err.txt"));
  }
  int run(const std::vector<std::string>& args, const std::vector<ZamrelBoardSim*>& boards = {}) {
    // Blocks until the program ends, for up to 60 s, and gives its exit status. The tests that
    // must act during a run use start() and do the waiting themselves. A child still running gives
    // -1, and one ended by a signal 128 plus the signal's number.
    return start(args, boards)->wait(60);
  }
  std::string out() const { return read_bytes(folder.file("out.txt")); }
  std::string err() const { return read_bytes(folder.file("err.txt")); }

  // The paths come in whatever order the directory gives them, so a caller that wants one
  // particular journal first makes sure there is just one.
  std::vector<std::string> journals() const {
    std::vector<std::string> found;
    const auto runs = folder.path() / "ZamrelApp" / "runs";
    std::error_code ec;
    // With the error code a missing runs folder gives an empty list instead of an exception; a run
    // that stopped before making a journal is then simply a run with none.
    for (const auto& e : std::filesystem::directory_iterator(runs, ec)) {
      if (e.path().extension() == ".zrun") found.push_back(e.path().string());
    }
    return found;
  }

  // CSV lines of the samples file: sensor id to its times and values.
  std::map<std::string, DataHistory> read_samples_csv(const std::string& path) {
    // Splits at each comma without regard to quotes, which is enough for ids, numbers and units. A
    // missing file fails the heading check and gives an empty map. The checks here are the kind
    // that let the function go on, since an ASSERT returns without a value and cannot be used in a
    // function that returns one.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Sensor,Time (s),Value,Unit");
    std::map<std::string, DataHistory> out;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream s(line);
      for (std::string part; std::getline(s, part, ',');) f.push_back(part);
      if (f.size() != 4) {
        ADD_FAILURE() << line;
        continue;
      }
      // Times and values are appended together in the file's order, so index i means the same
      // sample in both vectors.
      out[f[0]].time.push_back(std::stod(f[1]));
      out[f[0]].value.push_back(std::stod(f[2]));
      first_voltage = first_voltage.empty() && f[0].find("_Voltage") != std::string::npos ? f[0] : first_voltage;
    }
    return out;
  }

  ScratchFolder folder;
  std::string first_voltage;  // of the last CSV read
};

TEST_F(RecordProgram, HelpVersionAndBadArgumentsAnswerWithoutTouchingAPort) {
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_NE(out().find("zamrel-record --seconds N"), std::string::npos) << out();
  EXPECT_EQ(run({"--version"}), 0);
  // An exact match: it also shows that nothing of the --help run before it is left in the file.
  EXPECT_EQ(out(), std::string("zamrel-record ") + ZAMREL_VERSION + "\n");
  EXPECT_EQ(err(), "");
  EXPECT_EQ(run({"--seconds", "-1", "--out", folder.file("r.xlsx")}), kExitBadArguments);
  EXPECT_NE(err().find("--seconds wants a number of seconds, or 0 to record until SIGINT or SIGTERM"), std::string::npos)
      << err();
  EXPECT_NE(err().find("Usage:"), std::string::npos) << err();
  // A journal folder or an r.xlsx would show here as a further name, so this holds the rule that
  // these three command lines create nothing but their printed output.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"err.txt", "out.txt"}));
}

TEST_F(RecordProgram, ListPrintsEveryBoardAndFailsWithoutOne) {
  // The second board differs in UUID, in having one sensor, and in its unit, so a line that mixed
  // up the two boards could not match.
  ZamrelBoardSimOptions other;
  other.uuid = "C0FFEE";
  other.types = {"Voltage"};
  other.units = {"mV"};
  auto a = start_board();
  auto b = start_board(other);
  ASSERT_EQ(run({"--list"}, {a.get(), b.get()}), 0) << err();
  std::vector<std::string> lines;
  std::stringstream s(out());
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  // The order in which the boards are listed is not part of the check, so both lists are sorted
  // before they are compared.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected = {a->device_path() + " B7E2 Voltage:V Current:mA",
                                       b->device_path() + " C0FFEE Voltage:mV"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);

  EXPECT_EQ(run({"--list"}), kExitNoBoard);
  EXPECT_EQ(out(), "");
  EXPECT_NE(err().find("No board answered"), std::string::npos) << err();
  // Recording without a board ends with the same status as listing without one, and it must not
  // leave an empty workbook behind.
  EXPECT_EQ(run({"--seconds", "1", "--out", folder.file("r.xlsx")}), kExitNoBoard);
  EXPECT_FALSE(std::filesystem::exists(folder.file("r.xlsx")));
}

// Every DATA line of both boards is a sample of the CSV file and of the
// journal; each board's voltage samples are the rows of its own sheet of
// the workbook, as the window's export makes them.
TEST_F(RecordProgram, RecordsEveryReadingOfEveryBoard) {
  ZamrelBoardSimOptions fast, other;
  // At 100 Hz two seconds give about 200 readings of a type, well over the 100 the test asks for
  // below.
  fast.rate_hz = 100;
  other.rate_hz = 100;
  other.uuid = "C0FFEE";
  auto a = start_board(fast);
  auto b = start_board(other);
  const std::string workbook = folder.file("run.xlsx"), csv = folder.file("run.csv");
  ASSERT_EQ(run({"--seconds", "2", "--out", workbook, "--csv", csv, "--resolution", "balanced"}, {a.get(), b.get()}), 0)
      << err();
  for (auto* board : {a.get(), b.get()}) {
    const std::vector<std::string> commands = board->received_commands();
    const auto res = std::find(commands.begin(), commands.end(), "RES:BALANCED!");
    // Compares positions in the list of received commands. If RES:BALANCED! never came, its
    // position is the list's length, which is not below that of START!, so a missing command fails
    // here too.
    EXPECT_LT(res - commands.begin(), std::find(commands.begin(), commands.end(), "START!") - commands.begin());
    EXPECT_EQ(board->resolution(), "BALANCED");
  }
  // The window's words for the same preset.
  EXPECT_NE(err().find("] Resolution set to BALANCED (1.2Hz)\n"), std::string::npos) << err();

  const std::map<std::string, DataHistory> samples = read_samples_csv(csv);
  // Two boards with two sensors each.
  ASSERT_EQ(samples.size(), 4u);
  for (auto* board : {a.get(), b.get()}) {
    const std::string uuid = board == a.get() ? "B7E2" : "C0FFEE";
    for (const std::string type : {"Voltage", "Current"}) {
      // Equality, not a lower bound: a reading that is still on its way when the two seconds are
      // over has to be in the file as well.
      EXPECT_EQ(samples.at(uuid + "_" + type).time.size(), static_cast<std::size_t>(board->data_lines_sent(type)))
          << uuid << " " << type;
      EXPECT_GT(board->data_lines_sent(type), 100);
    }
  }

  // Each board's voltage samples are the rows of its own sheet, the first
  // board in UUID order on Sheet1, whichever the scan found first; then the
  // run's facts, a row for each board.
  const std::vector<ReadSheet> sheets = read_xlsx(workbook);
  ASSERT_EQ(sheets.size(), 3u);
  // B7E2 sorts before C0FFEE as text, so it gets the first sheet, which keeps the plain name
  // Sheet1 while the second is named after its board.
  const std::pair<std::size_t, std::string> tables[] = {{0, "B7E2"}, {1, "C0FFEE"}};
  EXPECT_EQ(sheets[0].name, "Sheet1");
  EXPECT_EQ(sheets[1].name, "C0FFEE");
  EXPECT_EQ(sheets[2].name, "Run");
  for (const auto& [sheet, uuid] : tables) {
    SCOPED_TRACE(uuid);
    const auto& rows = sheets[sheet].rows;
    EXPECT_EQ(rows[0], nlohmann::json({"Time (s)", "Voltage (V)", "Current (mA)"}));
    const DataHistory& volts = samples.at(uuid + "_Voltage");
    // One row more than there are samples, for the headings; sample i is therefore in row i + 1.
    ASSERT_EQ(rows.size(), volts.time.size() + 1);
    // ASSERT ends the test at the first wrong row instead of reporting the hundreds after it. The
    // comparison allows four units in the last place, which 16 digits need, since a double takes
    // 17 to come back unchanged.
    for (std::size_t i = 0; i < volts.time.size(); ++i) {
      // The workbook holds 16 significant digits.
      ASSERT_DOUBLE_EQ(rows[i + 1][0].get<double>(), volts.time[i]) << i;
      ASSERT_DOUBLE_EQ(rows[i + 1][1].get<double>(), volts.value[i]) << i;
      // The current is sampled by its own sensor, so only its presence beside each voltage is
      // checked, not which current sample was taken.
      ASSERT_TRUE(rows[i + 1][2].is_number()) << i;
    }
  }
  const auto& run_rows = sheets[2].rows;
  ASSERT_EQ(run_rows.size(), 8u);  // four facts, a gap, the headings, two boards
  EXPECT_EQ(run_rows[1][0], "Program");
  EXPECT_EQ(run_rows[1][1], "zamrel-record");
  EXPECT_EQ(run_rows[3][0], "Ended");
  EXPECT_EQ(run_rows[3][1], "stopped after 2 s");
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string uuid = tables[k].second;
    // Rows 0 to 3 are the facts, 4 is the gap and 5 the headings, so the boards begin at row 6.
    // Column 2 is the port, 7 the resolution and 8 the number of samples of both sensors together.
    const nlohmann::json& row = run_rows[6 + k];
    EXPECT_EQ(row[0], uuid);
    EXPECT_EQ(row[2], (k == 0 ? a : b)->device_path());
    EXPECT_EQ(row[7], "BALANCED");
    EXPECT_EQ(row[8].get<double>(),
              static_cast<double>(samples.at(uuid + "_Voltage").time.size() + samples.at(uuid + "_Current").time.size()));
  }

  ASSERT_EQ(journals().size(), 1u);
  const ZamrelJournal journal = read_journal(journals()[0]);
  EXPECT_TRUE(journal.ended_cleanly);
  // Compares the vectors of times exactly, so the CSV text must carry enough digits to give back
  // the same doubles the journal holds.
  for (const auto& sensor : journal.sensors) EXPECT_EQ(sensor.history.time, samples.at(sensor.id).time) << sensor.id;
}

// A run of N seconds ended early, and a run of 0 seconds, which has no end
// of its own: the signal ends either, and every sample is in the files.
TEST_F(RecordProgram, ASignalEndsTheRunAndKeepsEverySample) {
  struct Case {
    const char* seconds;
    int signal;
    const char* stopped;
  };
  // Three runs in one folder with the same file names; each one writes over the workbook and CSV
  // of the one before, and each has a board of its own whose counts start anew.
  for (const Case c : {Case{"120", SIGTERM, "Data collection stopped by SIGTERM"},
                       Case{"0", SIGTERM, "Data collection stopped by SIGTERM"},
                       Case{"0", SIGINT, "Data collection stopped by SIGINT"}}) {
    SCOPED_TRACE(std::string("--seconds ") + c.seconds + ", " + c.stopped);
    ZamrelBoardSimOptions fast;
    fast.rate_hz = 100;
    auto a = start_board(fast);
    const std::string workbook = folder.file("run.xlsx"), csv = folder.file("run.csv");
    // start(), not run(), since the test has to send a signal while the program is recording.
    auto recorder = start({"--seconds", c.seconds, "--out", workbook, "--csv", csv}, {a.get()});
    // Once the run is under way: the board streams after START.
    ASSERT_TRUE(a->wait_for_command("START!", 30));
    // At 100 Hz 50 readings take about half a second. The signal then meets a run that already
    // holds samples it could lose.
    ASSERT_TRUE(poll_until([&] { return a->data_lines_sent("Voltage") >= 50; }, 30))
        << "the board sent " << a->data_lines_sent("Voltage") << " readings in 30 s; " << err();
    // Asks without waiting: -1 means the program is still running, so the end seen below was
    // brought about by the signal.
    EXPECT_EQ(recorder->wait(0), -1) << "the run ended before the signal: " << err();
    recorder->signal(c.signal);
    ASSERT_EQ(recorder->wait(30), 0) << err();
    // The board's counts are compared next, and they stand still only once it was told to stop.
    EXPECT_TRUE(a->wait_for_command("STOP!", 10));
    EXPECT_NE(err().find(c.stopped), std::string::npos) << err();
    EXPECT_EQ(read_xlsx(workbook)[0].rows.size(), static_cast<std::size_t>(a->data_lines_sent("Voltage")) + 1);
    const std::map<std::string, DataHistory> samples = read_samples_csv(csv);
    for (const std::string type : {"Voltage", "Current"}) {
      EXPECT_EQ(samples.at("B7E2_" + type).time.size(), static_cast<std::size_t>(a->data_lines_sent(type))) << type;
    }
  }
}

// A board unplugged during a recording and plugged back on its link: it
// measures at the resolution the run's boards were given, sent before its
// START again; a run that gave none sends it none, as it sent the others.
TEST_F(RecordProgram, ABoardFoundAgainGetsTheRunsResolutionOrNone) {
  // The empty string stands for a run without the --resolution flag.
  for (const char* resolution : {"best", ""}) {
    SCOPED_TRACE(std::string("--resolution ") + resolution);
    ZamrelBoardSimOptions options;
    options.rate_hz = 100;
    // The link gives the board a fixed path. The second simulator is started with the same options
    // and so comes back under the name the recorder was given.
    options.link_path = folder.file("bench-1");
    auto first = start_board(options);
    std::vector<std::string> args = {"--seconds", "0", "--csv", folder.file("run.csv")};
    if (*resolution) args.insert(args.end(), {"--resolution", resolution});
    // Started by hand, because start() passes a board's device path and this run has to know the
    // port by its link.
    ChildProcess recorder(ZAMREL_RECORD_PROGRAM, args,
                          {{"ZAMREL_SYSTEM_PORTS", "0"},
                           {"ZAMREL_EXTRA_PORTS", options.link_path},
                           {"APPDATA", folder.path().string()}},
                          folder.file("out.txt"), folder.file("err.txt"));
    ASSERT_TRUE(first->wait_for_command("START!", 30)) << err();
    // Stands for pulling the plug. The next step waits until the loss is in the log, as a board
    // put back before it was noticed would not be a board found again.
    first->stop();
    ASSERT_TRUE(poll_until([&] { return err().find("[WARNING] Lost connection to") != std::string::npos; }, 30))
        << err();
    auto back = start_board(options);
    ASSERT_TRUE(back->wait_for_command("START!", 30)) << err();
    EXPECT_TRUE(poll_until([&] { return err().find("B7E2 found again on " + options.link_path) != std::string::npos; }, 30))
        << err();
    recorder.signal(SIGINT);
    ASSERT_EQ(recorder.wait(30), 0) << err();
    // Each simulator keeps its own list of commands, so the second list shows what was sent after
    // the return, apart from what the first board got.
    for (ZamrelBoardSim* board : {first.get(), back.get()}) {
      const std::vector<std::string> commands = board->received_commands();
      const auto start = std::find(commands.begin(), commands.end(), "START!");
      // Matches any resolution by its prefix, so that the run without the flag fails on whatever
      // preset it might send.
      const auto res = std::find_if(commands.begin(), commands.end(),
                                    [](const std::string& c) { return c.rfind("RES:", 0) == 0; });
      if (*resolution) {
        ASSERT_NE(res, commands.end()) << (board == first.get() ? "first" : "back");
        EXPECT_EQ(*res, "RES:BEST!");
        EXPECT_LT(res - commands.begin(), start - commands.begin());
      } else {
        // The text after << is evaluated only when the check fails, that is when res points at a
        // command, so the end iterator is not dereferenced.
        EXPECT_EQ(res, commands.end()) << *res;
      }
    }
  }
}

TEST_F(RecordProgram, AFailedWriteExitsWithFourAndLeavesNoPartOfTheFile) {
  auto a = start_board();
  const std::string csv = folder.file("run.csv");
  // The folder "missing" does not exist, so the workbook cannot be written. The CSV path is fine,
  // yet the status still has to tell of the failure.
  ASSERT_EQ(run({"--seconds", "0.5", "--out", folder.file("missing/run.xlsx"), "--csv", csv}, {a.get()}),
            kExitWriteFailed);
  EXPECT_NE(err().find("[ERROR] The workbook " + folder.file("missing/run.xlsx") + " was not written"),
            std::string::npos)
      << err();
  EXPECT_TRUE(std::filesystem::exists(csv));  // what could be written still is
  std::vector<std::string> names = folder.names();
  // The full list of names shows that the folder "missing" was not created and that no half-made
  // or temporary workbook lies beside the others. ZamrelApp holds the run's journal.
  EXPECT_EQ(names, (std::vector<std::string>{"ZamrelApp", "err.txt", "out.txt", "run.csv"}));
}

// A run killed outright is in its journal up to its last second, and one
// command makes its workbook.
TEST_F(RecordProgram, ARunKilledMidWayIsExportedFromItsJournal) {
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 200;
  auto a = start_board(fast);
  auto recorder = start({"--seconds", "120", "--out", folder.file("never.xlsx")}, {a.get()});
  ASSERT_TRUE(a->wait_for_command("START!", 30));
  // What the board had sent, moment by moment, up to the kill, which comes
  // a second after the board had sent more than 200 readings, however slowly
  // it streams.
  struct Mark {
    std::chrono::steady_clock::time_point when;
    int sent;
  };
  std::vector<Mark> marks;
  // Set once, when the count first passes 200, and from then on the start of the second that has
  // to go by before the kill.
  std::optional<std::chrono::steady_clock::time_point> enough_at;
  const bool enough = poll_until(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        // One mark for each poll, in time order, so that the count of a given moment can be looked
        // up after the kill.
        marks.push_back({now, a->data_lines_sent("Voltage")});
        if (!enough_at && marks.back().sent > 200) enough_at = now;
        return enough_at && now - *enough_at >= std::chrono::seconds(1);
      },
      60);
  // SIGKILL cannot be caught, so the recorder gets no chance to write anything more. It is sent
  // even when the board was too slow, and the check of enough comes after it, so that the child is
  // ended in either case.
  recorder->signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(recorder->wait(30), 128 + SIGKILL);
  // The marks are in time order, so the last one that is at least a second old wins. With marks of
  // 240 readings at 1.2 s and 430 at 2.15 s and the kill at 2.2 s, the result is 240.
  int sent_a_second_before = 0;
  for (const Mark& m : marks) {
    if (killed - m.when >= std::chrono::seconds(1)) sent_a_second_before = m.sent;
  }
  ASSERT_TRUE(enough) << "the board sent " << a->data_lines_sent("Voltage") << " readings in 60 s";
  // Follows from how the polling ends: the mark that set enough_at is a second old by then and
  // holds more than 200. Without it the lower bound below could be met by a nearly empty journal.
  ASSERT_GT(sent_a_second_before, 200);

  ASSERT_EQ(journals().size(), 1u);
  const std::string journal = journals()[0];
  const std::string workbook = folder.file("kept.xlsx");
  ASSERT_EQ(run({"--from-journal", journal, "--out", workbook}), 0) << err();
  EXPECT_NE(err().find("its run did not end cleanly"), std::string::npos) << err();
  const auto rows = read_xlsx(workbook)[0].rows;
  // The number of samples kept lies between what the board had sent a second before the kill and
  // what it sent in the whole run; the exact number depends on when the journal was last written.
  EXPECT_GE(rows.size() - 1, static_cast<std::size_t>(sent_a_second_before));
  EXPECT_LE(rows.size() - 1, static_cast<std::size_t>(a->data_lines_sent("Voltage")));
  // Starts at 2, as row 0 holds the headings and row 1 has no sample before it. Strictly rising
  // times mean that no sample was exported twice.
  for (std::size_t i = 2; i < rows.size(); ++i) ASSERT_GT(rows[i][0].get<double>(), rows[i - 1][0].get<double>());

  // Looks like an exported table, not like a journal, so it has to be refused by its content.
  write_bytes(folder.file("other.csv"), "Time (s),Voltage (V)\n");
  EXPECT_EQ(run({"--from-journal", folder.file("other.csv"), "--out", workbook}), kExitUnreadableJournal);
  EXPECT_NE(err().find("is not a run journal"), std::string::npos) << err();
}

// A run's captures and marks read back from its file: the Monitor workbook
// ends with its marks in time order, and a Button workbook beside it holds
// each board's own points as the window's Button-mode export would.
TEST_F(RecordProgram, AJournalWithCapturesGivesTheButtonWorkbookAndBothHoldTheMarks) {
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "1.0"});
  // C0FFEE is written first on purpose of the order check below: the sheets follow the UUIDs, not
  // the order of the file.
  for (const std::string uuid : {"C0FFEE", "B7E2"}) {
    const std::size_t v = writer.sensor({uuid, "Voltage", "/dev/ttyUSB" + uuid, "V", "V"});
    const std::size_t i = writer.sensor({uuid, "Current", "/dev/ttyUSB" + uuid, "mA", "mA"});
    // Ten samples for each sensor, from 0 to 4.5 s. With the headings they make the 11 rows
    // expected on the Monitor sheet.
    for (int k = 0; k < 10; ++k) {
      const double t = k * 0.5, volts = 3.3, milliamps = 100.0 + k;
      writer.samples(v, &t, &volts, 1);
      writer.samples(i, &t, &milliamps, 1);
    }
  }
  // A capture holds its time, board, volts and milliamperes. Captures of two boards are mixed, and
  // the mark at 2.5 s is written before the one at 1.5 s, so both the split by board and the
  // sorting by time have something to do.
  writer.capture({1.0, "C0FFEE", 3.31, 101.5});
  writer.mark({2.5, "\xd7\xa2\xd7\x95\xd7\x9e\xd7\xa1 \xd7\x94\xd7\x95\xd7\xa4\xd7\xa2\xd7\x9c"});  // Hebrew: load on
  writer.capture({2.0, "B7E2", 3.29, 99.25});
  writer.capture({3.0, "C0FFEE", 3.28, 150.0});
  writer.mark({1.5, "fan on"});
  writer.end({"2026-12-21T09:00:05.000+02:00", "stopped"});
  const std::string journal = folder.file("run.zrun");
  std::string bytes;
  // take() hands over the writes gathered so far, and applying them to an empty string builds the
  // bytes of the file in memory.
  apply_writes(bytes, writer.take());
  write_bytes(journal, bytes);

  ASSERT_EQ(run({"--from-journal", journal, "--out", folder.file("run.xlsx")}), 0) << err();
  EXPECT_NE(err().find("Button workbook exported to: " + folder.file("run_button.xlsx")), std::string::npos) << err();
  // Stays a list of rows, because the later ones begin with a number. The JSON library would turn
  // a list made only of pairs that begin with a string into an object.
  const nlohmann::json marks = {{"Time (s)", "Text"}, {1.5, "fan on"}, {2.5, "\xd7\xa2\xd7\x95\xd7\x9e\xd7\xa1 \xd7\x94\xd7\x95\xd7\xa4\xd7\xa2\xd7\x9c"}};
  const std::vector<ReadSheet> monitor = read_xlsx(folder.file("run.xlsx"));
  // Two board sheets, then Run, then Marks.
  ASSERT_EQ(monitor.size(), 4u);
  EXPECT_EQ(monitor[2].name, "Run");
  EXPECT_EQ(monitor[3].name, "Marks");
  EXPECT_EQ(monitor[3].rows, marks);
  EXPECT_EQ(monitor[0].rows.size(), 11u);  // the Monitor pairs stay

  const std::vector<ReadSheet> button = read_xlsx(folder.file("run_button.xlsx"));
  ASSERT_EQ(button.size(), 4u);
  EXPECT_EQ(button[0].name, "Sheet1");
  // B7E2 has a single capture; the two of C0FFEE must not appear here. The Button sheets have no
  // time column.
  EXPECT_EQ(button[0].rows, nlohmann::json({{"Voltage (V)", "Current (mA)"}, {3.29, 99.25}}));
  EXPECT_EQ(button[1].name, "C0FFEE");
  EXPECT_EQ(button[1].rows, nlohmann::json({{"Voltage (V)", "Current (mA)"}, {3.31, 101.5}, {3.28, 150.0}}));
  EXPECT_EQ(button[2].name, "Run");
  EXPECT_EQ(button[2].rows[6][0], "B7E2");
  EXPECT_EQ(button[2].rows[6][8].get<double>(), 20.0);  // the board's samples, as in the Monitor workbook
  EXPECT_EQ(button[3].rows, marks);

  // A run without captures has no Button workbook.
  const std::string plain = folder.file("plain.zrun");
  std::string none;
  // A file with nothing but its opening facts: no sensors, captures, marks or end. It still has to
  // be exported with status 0.
  apply_writes(none, ZamrelRunFileWriter({"2026-12-21T09:00:00.000+02:00", "zamrel", "1.0"}).take());
  write_bytes(plain, none);
  ASSERT_EQ(run({"--from-journal", plain, "--out", folder.file("plain.xlsx")}), 0) << err();
  EXPECT_TRUE(std::filesystem::exists(folder.file("plain.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("plain_button.xlsx")));
}

// A run that wrote no figures at its end (cut short by a crash, or a CSV
// journal) gets on "Run" those a stretch over the whole of it gives, never
// across a board's gap, and says they were counted; a run that wrote its
// figures keeps them.
TEST_F(RecordProgram, ARunWithoutItsFiguresGetsThemCountedFromItsSamples) {
  // The "Run" sheet's row of the board `uuid`, by its columns' names.
  const auto run_row = [](const std::string& workbook, const std::string& uuid) {
    // Stays empty when there is no Run sheet or no row for the board. Looking up a column in the
    // result then gives a null cell, so the checks fail with a message instead of stopping on an
    // exception.
    std::map<std::string, nlohmann::json> cells;
    const std::vector<ReadSheet> sheets = read_xlsx(workbook);
    const auto run_sheet = std::find_if(sheets.begin(), sheets.end(), [](const ReadSheet& s) { return s.name == "Run"; });
    if (run_sheet == sheets.end()) return cells;
    const nlohmann::json& rows = run_sheet->rows;
    // The heading row is found by its first cell, so the helper does not depend on how many facts
    // stand above it. If there is none, heading ends at the number of rows and the loop below does
    // nothing.
    std::size_t heading = 0;
    while (heading < rows.size() && !(rows[heading].size() > 0 && rows[heading][0] == "UUID")) ++heading;
    for (std::size_t r = heading + 1; r < rows.size(); ++r) {
      if (rows[r].size() == 0 || rows[r][0] != uuid) continue;
      for (std::size_t c = 0; c < rows[heading].size() && c < rows[r].size(); ++c) {
        cells[rows[heading][c].get<std::string>()] = rows[r][c];
      }
    }
    return cells;
  };
  const std::string counted_line = "each board's figures are counted from its samples";

  // Two boards; B7E2 lost for ten seconds mid-way, drawing 100 mA on either
  // side: joined across the gap, its charge would be a third more.
  const auto write_run = [&](const std::string& path, bool with_figures,
                             std::uint32_t version = zamrel_run_file::kVersion) {
    // The version chooses the file's layout. The torn file asks for 2, the others take the current
    // one.
    ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "1.0", version});
    for (const std::string uuid : {"B7E2", "C0FFEE"}) {
      const std::size_t v = writer.sensor({uuid, "Voltage", "/dev/ttyUSB" + uuid, "V", "V"});
      const std::size_t i = writer.sensor({uuid, "Current", "/dev/ttyUSB" + uuid, "mA", "mA"});
      for (int k = 0; k <= 200; ++k) {
        const double t = k * 0.1;
        // Leaves B7E2 with samples from 0 to 5.0 s and from 15.0 to 20.0 s, while C0FFEE has the
        // full 20 s.
        if (uuid == "B7E2" && t > 5.05 && t < 15.0) continue;
        const double volts = 3.7 - 0.01 * t;
        const double milliamps = uuid == "B7E2" ? 100.0 + (k % 7) : 40.0 - 0.5 * t;
        // The current is stamped 0.02 s after the voltage, so the two have no times in common and
        // energy cannot be got by matching equal ones.
        const double current_time = t + 0.02;
        writer.samples(v, &t, &volts, 1);
        writer.samples(i, &current_time, &milliamps, 1);
        // Closes a block after each 20 steps of k, so the file consists of several blocks and a
        // damaged last one leaves the others readable.
        if (k % 20 == 19) writer.seal();
      }
    }
    // The first value tells found (true) from lost (false). Both times lie inside the pause in the
    // samples, after 5.02 s and before 15.0 s, so the gap they mark holds no sample.
    writer.event({false, 5.1, "B7E2", "/dev/ttyUSBB7E2"});
    writer.event({true, 14.95, "B7E2", "/dev/ttyUSBB7E2"});
    if (with_figures) {
      // Figures that the samples could not give, such as 3600 s for a run of 20 s. If the sheet
      // shows them, they were taken from the file and not counted anew. C0FFEE has no energy,
      // which has to come out as an empty cell.
      writer.totals({"B7E2", 3600.0, 1.5, 4.25, std::nullopt});
      writer.totals({"C0FFEE", 3600.0, -0.125, std::nullopt, std::nullopt});
      writer.end({"2026-12-21T10:00:00.000+02:00", "stopped"});
    }
    writer.seal();
    std::string bytes;
    apply_writes(bytes, writer.take());
    if (!with_figures) {
      // What a crash leaves: no figures, no end, and the last block cut
      // short where the file grows by appending (an extent's samples not
      // yet committed are simply not there).
      const std::size_t sealed = bytes.size();
      const double t = 20.5, volts = 3.5, milliamps = 30.0;
      // 2 and 3 are the voltage and current of C0FFEE, the third and fourth sensors made above.
      writer.samples(2, &t, &volts, 1);
      writer.samples(3, &t, &milliamps, 1);
      writer.seal();
      apply_writes(bytes, writer.take());
      // Growth tells the layouts apart: only where the new block was added at the end of the file
      // can its last bytes be cut off to leave it incomplete.
      if (bytes.size() > sealed) bytes.resize(bytes.size() - 3);
    }
    write_bytes(path, bytes);
  };

  // Each case: the file, its boards, and whether it holds figures.
  const std::string cut = folder.file("cut.zrun"), torn = folder.file("torn.zrun"), csv = folder.file("old.csv"),
                    whole = folder.file("whole.zrun");
  write_run(cut, false);
  write_run(torn, false, 2);
  write_journal_file(csv, 250);
  write_run(whole, true);
  struct Case {
    std::string journal;
    std::vector<std::string> boards;
  };
  // The two run files hold both boards, the CSV journal just B7E2.
  for (const Case& c : {Case{cut, {"B7E2", "C0FFEE"}}, Case{torn, {"B7E2", "C0FFEE"}}, Case{csv, {"B7E2"}}}) {
    SCOPED_TRACE(c.journal);
    const std::string workbook = c.journal + ".xlsx";
    ASSERT_EQ(run({"--from-journal", c.journal, "--out", workbook}), 0) << err();
    EXPECT_NE(err().find(counted_line), std::string::npos) << err();
    const ZamrelJournal journal = read_journal(c.journal);
    // Makes sure that the case is what it claims to be: with figures in the file, the comparison
    // below would not test any counting.
    ASSERT_TRUE(journal.totals.empty());
    EXPECT_FALSE(journal.ended_cleanly);
    // Only the torn file ends inside a block, so it alone must be reported as cut.
    EXPECT_EQ(journal.cut.has_value(), c.journal == torn);
    std::vector<ZamrelBoardEvent> events;
    for (const ZamrelRunEvent& e : journal.events) {
      // The journal's events are turned into the form gaps_of() takes, so that the gaps here come
      // from the same lost and found times the file holds.
      events.push_back({e.found ? ZamrelBoardEvent::Kind::found : ZamrelBoardEvent::Kind::lost, e.time, e.uuid, e.port});
    }
    // The latest time of any sensor, whichever board it belongs to: each board's row is expected
    // to show the elapsed time of the run, not of its own samples.
    double end = 0;
    for (const auto& s : journal.sensors) end = std::max(end, s.history.time.back());
    for (const std::string& uuid : c.boards) {
      SCOPED_TRACE(uuid);
      const ZamrelJournal::Sensor* v = nullptr;
      const ZamrelJournal::Sensor* i = nullptr;
      for (const auto& s : journal.sensors) {
        // Each board has two sensors here, so whatever is not the voltage is the current.
        if (s.uuid == uuid) (s.type == "Voltage" ? v : i) = &s;
      }
      ASSERT_TRUE(v && i);
      const ZamrelHistorySamples vs(v->history), is(i->history);
      const std::vector<ZamrelGap> gaps = gaps_of(events, uuid);
      // From 0 to 1e9 s, a range wide enough to take in the whole run.
      const ZamrelStretchSummary stretch = summarize_stretch(vs, is, 0, 1e9, gaps);
      ASSERT_TRUE(stretch.charge && stretch.energy);
      std::map<std::string, nlohmann::json> row = run_row(workbook, uuid);
      ASSERT_TRUE(row["Charge (mAh)"].is_number() && row["Energy (mWh)"].is_number()) << nlohmann::json(row).dump();
      const double charge = stretch.charge->milliamp_hours, energy = stretch.energy->milliwatt_hours;
      // The tolerance is a share of the value, not a fixed amount. It leaves room for rounding in
      // the last digits but not for one sample more or less.
      EXPECT_NEAR(row["Charge (mAh)"].get<double>(), charge, 1e-9 * std::abs(charge));
      EXPECT_NEAR(row["Energy (mWh)"].get<double>(), energy, 1e-9 * std::abs(energy));
      EXPECT_EQ(row["Elapsed (h:mm:ss)"], elapsed_text(end));
      if (!gaps.empty()) {
        const ZamrelStretchSummary joined = summarize_stretch(vs, is, 0, 1e9);
        ASSERT_TRUE(joined.charge);
        // Shows that the gap matters in this data. Bridging 5.0 to 15.0 s at some 100 mA adds
        // about 100 × 10 / 3600 = 0.28 mAh, so a count that ignored the gap could not have passed
        // the comparison above.
        EXPECT_GT(joined.charge->milliamp_hours - charge, 0.2 * charge);
      }
    }
  }

  ASSERT_EQ(run({"--from-journal", whole, "--out", folder.file("whole.xlsx")}), 0) << err();
  EXPECT_EQ(err().find(counted_line), std::string::npos) << err();
  std::map<std::string, nlohmann::json> b = run_row(folder.file("whole.xlsx"), "B7E2");
  std::map<std::string, nlohmann::json> c = run_row(folder.file("whole.xlsx"), "C0FFEE");
  EXPECT_EQ(b["Elapsed (h:mm:ss)"], "1:00:00");
  // 1.5, 4.25 and -0.125 are exact in binary, so they can be compared without a tolerance.
  EXPECT_EQ(b["Charge (mAh)"], 1.5);
  EXPECT_EQ(b["Energy (mWh)"], 4.25);
  EXPECT_EQ(c["Charge (mAh)"], -0.125);
  EXPECT_TRUE(c["Energy (mWh)"].is_null()) << c["Energy (mWh)"].dump();
}

// A board's UUID and a file's name are text from outside: what the recorder
// prints shows their control characters written out, as the window does, so
// that neither can forge a line of its own.
TEST_F(RecordProgram, BoardTextAndFileNamesAreShownNotObeyed) {
  ZamrelBoardSimOptions forging;
  // A carriage return sends a terminal back to the start of the line and ESC [2K erases it.
  // Printed as they are, they would leave "/dev/ttyUSB0 B7E2" looking like a board's line of its
  // own.
  forging.uuid = "A1\r/dev/ttyUSB0 B7E2\x1b[2K";
  auto board = start_board(forging);
  // The file's name plays the same trick with a message that looks like one of the log's.
  const std::string csv = folder.file("run\r[SUCCESS] All journals verified OK.csv");
  struct Case {
    std::vector<std::string> args;
    std::string out;   // the whole of standard output
    std::string line;  // a line of standard error, without its time
  };
  const Case cases[] = {
      {{"--list"}, board->device_path() + " A1\\r/dev/ttyUSB0 B7E2\\x1b[2K Voltage:V Current:mA\n", ""},
      {{"--seconds", "0.5", "--csv", csv}, "Ended: stopped after 0.5 s\n",
       "Samples written to: " + folder.file("run\\r[SUCCESS] All journals verified OK.csv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ASSERT_EQ(run(c.args, {board.get()}), 0) << err();
    EXPECT_EQ(out(), c.out);
    // The "] " is the end of the time in front of the text and the newline its end, so the whole
    // message is compared and not a part of it.
    if (!c.line.empty()) EXPECT_NE(err().find("] " + c.line + "\n"), std::string::npos) << err();
    const std::string printed = out() + err();
    // Looks for either byte in both outputs together, which also covers the log lines that are not
    // compared word by word.
    EXPECT_EQ(printed.find_first_of("\r\x1b"), std::string::npos) << printed;
  }
  // The file itself has the name it was given.
  EXPECT_EQ(read_samples_csv(csv).size(), 2u);
}

// A port that another program claims is left alone, and the recorder says
// it is busy rather than that no board answered; still exit status 3.
TEST_F(RecordProgram, ABusyPortIsNamedAndNothingIsRecorded) {
  // Two ways to claim a port. TIOCEXCL makes the kernel refuse further opens by ordinary users.
  // flock is advisory: an open still succeeds, so a program learns of the lock only by asking for
  // it.
  enum class Claim { tiocexcl, flock };
  struct Case {
    Claim claim;
    std::vector<std::string> args;
    bool with_missing_port;  // a second port in the list that does not exist
    // An @ stands for the device path, which is not known until the board has been started.
    std::vector<std::string> said;  // on standard error, in this order
  };
  const std::string csv = folder.file("run.csv");
  const Case cases[] = {
      {Claim::tiocexcl, {"--list"}, false, {"Port busy: @ is in exclusive use by another program\n", "No port is free.\n"}},
      {Claim::flock, {"--list"}, false, {"Port busy: @ is locked by another program\n", "No port is free.\n"}},
      {Claim::flock, {"--list"}, true, {"Port busy: @ is locked by another program\n", "No board answered on the free ports.\n"}},
      {Claim::tiocexcl, {"--seconds", "1", "--csv", csv}, false,
       {"] [WARNING] Port busy: @ is in exclusive use by another program\n", "] No port is free; nothing to record.\n"}},
      {Claim::flock, {"--seconds", "1", "--csv", csv}, true,
       {"] [WARNING] Port busy: @ is locked by another program\n", "] No board answered on the free ports; nothing to record.\n"}},
  };
  for (const Case& c : cases) {
    auto board = start_board();
    const std::string device = board->device_path();
    SCOPED_TRACE((c.claim == Claim::tiocexcl ? "TIOCEXCL " : "flock ") + c.args[0] +
                 (c.with_missing_port ? " and a missing port" : ""));
    // O_NOCTTY keeps the port from becoming the test's controlling terminal, O_NONBLOCK keeps the
    // open from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of the recorder.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(c.claim == Claim::tiocexcl ? ::ioctl(fd, TIOCEXCL) : ::flock(fd, LOCK_EX | LOCK_NB), 0);
    // Built by hand, because start() cannot add a path without a board to its list.
    std::map<std::string, std::string> env = {{"ZAMREL_SYSTEM_PORTS", "0"},
                                              {"ZAMREL_EXTRA_PORTS", device + (c.with_missing_port ? ":/nonexistent/port" : "")},
                                              {"APPDATA", folder.path().string()}};
    // The claim is held over the whole run and given up only after the program has ended.
    const int status =
        ChildProcess(ZAMREL_RECORD_PROGRAM, c.args, env, folder.file("out.txt"), folder.file("err.txt")).wait(60);
    ::close(fd);
    EXPECT_EQ(status, kExitNoBoard) << err();
    EXPECT_EQ(out(), "");
    // Each search begins where the text before it was found, so the messages must come in the
    // listed order. After a miss the position stays, and the next text is still looked for.
    std::size_t from = 0;
    for (std::string said : c.said) {
      if (const std::size_t port = said.find('@'); port != std::string::npos) said.replace(port, 1, device);
      const std::size_t at = err().find(said, from);
      EXPECT_NE(at, std::string::npos) << said << "in:\n" << err();
      from = at == std::string::npos ? from : at;
    }
    EXPECT_EQ(err().find("No board answered;"), std::string::npos) << err();
    // The board behind the claimed port was not even asked who it is, so the other program's
    // exchange with it was not disturbed.
    EXPECT_EQ(board->discover_count(), 0);
    EXPECT_FALSE(std::filesystem::exists(csv));
  }
}

// The journal cannot be made (the runs folder's place holds a file): the run
// goes on in memory, and its start says it has no journal, after the reason.
TEST_F(RecordProgram, ARunWithoutAJournalSaysSo) {
  auto board = start_board();
  std::filesystem::create_directories(folder.path() / "ZamrelApp");
  // A file in the place of the folder makes the creation fail whatever rights the test runs with,
  // which removing write permission would not do for root.
  write_bytes((folder.path() / "ZamrelApp" / "runs").string(), "not a folder");
  const std::string csv = folder.file("run.csv");
  ASSERT_EQ(run({"--seconds", "0.5", "--csv", csv}, {board.get()}), 0) << err();
  const std::size_t reason = err().find("] [ERROR] Cannot create the run journal ");
  const std::size_t started = err().find("] Data collection started; the run has no journal\n");
  EXPECT_NE(reason, std::string::npos) << err();
  EXPECT_NE(started, std::string::npos) << err();
  // Both positions were checked for being found, so the comparison here is about the order alone.
  EXPECT_LT(reason, started) << err();
  EXPECT_EQ(err().find("Data collection started; journal"), std::string::npos) << err();
  EXPECT_EQ(read_samples_csv(csv).at("B7E2_Voltage").time.size(),
            static_cast<std::size_t>(board->data_lines_sent("Voltage")));
}

// --out onto a link to a file not made yet: the workbook is made where the
// link points, and the link stays.
TEST_F(RecordProgram, OutOntoADanglingLinkWritesWhereItPoints) {
  auto board = start_board();
  std::filesystem::create_directory(folder.path() / "kept");
  const std::string link = folder.file("run.xlsx");
  // The target is relative to the folder the link is in, not to the directory the program runs in,
  // so the workbook belongs at kept/run.xlsx inside the scratch folder.
  std::filesystem::create_symlink("kept/run.xlsx", link);
  ASSERT_EQ(run({"--seconds", "0.5", "--out", link}, {board.get()}), 0) << err();
  // Asks about the link itself without following it. A program that moved a finished file onto the
  // given name would have replaced the link with that file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  const auto rows = read_xlsx(folder.file("kept/run.xlsx"))[0].rows;
  EXPECT_EQ(rows[0], nlohmann::json({"Time (s)", "Voltage (V)", "Current (mA)"}));
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(board->data_lines_sent("Voltage")) + 1);
}

// --mqtt with no file to write: a run whose samples go to the broker only.
TEST_F(RecordProgram, MqttAloneIsARun) {
  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), "lab/b1/#");
  // The subscription has to stand before the run begins, since a broker does not pass on earlier
  // messages that were not retained.
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 100;
  auto board = start_board(fast);
  ASSERT_EQ(run({"--seconds", "1", "--mqtt", "127.0.0.1:" + std::to_string(broker.port()), "--topic", "lab/b1"},
                {board.get()}),
            0)
      << err();
  const int sent = board->data_lines_sent("Voltage");
  ASSERT_GT(sent, 0);
  // QoS 1 may deliver a sample twice; every one comes at least once.
  const auto sequence_numbers = [](const std::vector<MqttSubscriber::Message>& messages) {
    // A set, so that a sample delivered twice counts once.
    std::set<int> seen;
    for (const auto& m : messages) {
      if (m.topic == "lab/b1/B7E2/Voltage") seen.insert(nlohmann::json::parse(m.payload)["seq"].get<int>());
    }
    return seen;
  };
  ASSERT_TRUE(subscriber.wait_for([&](const auto& m) { return static_cast<int>(sequence_numbers(m).size()) >= sent; }, 20))
      << sequence_numbers(subscriber.messages()).size() << " of " << sent;
  const std::set<int> seen = sequence_numbers(subscriber.messages());
  // With at least as many different numbers as samples sent, the smallest 1 and the largest equal
  // to that count, no number in between can be missing.
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), sent);
  EXPECT_EQ(journals().size(), 1u);
  // The broker's own files and the journal are there, but no CSV file or workbook.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"ZamrelApp", "broker.err", "broker.out", "err.txt",
                                                      "mosquitto.conf", "out.txt"}));
}

// The last line of standard output.
std::string last_line(const std::string& text) {
  // Newlines at the end are dropped first: "a\nEnded: x\n" gives "Ended: x". Text without a
  // newline comes back whole, and empty text stays empty.
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const std::size_t at = t.rfind('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

// A cell discharged to its cut-off: the recorder ends the run itself once
// the voltage stayed below the level, at the charge the cell gave; the
// running figures in the journal's end, the workbook and on the broker are
// those of a stretch over the whole run and of the cell's own integrals.
TEST_F(RecordProgram, ACellIsRecordedToItsCutOffAndCountedAsItWent) {
  MosquittoBroker broker(folder.path().string());
  MqttSubscriber subscriber(broker.port(), "lab/cell/#");
  ASSERT_TRUE(subscriber.wait_subscribed(1, 20));
  ZamrelBoardSimOptions options;
  options.rate_hz = 50;
  ZamrelSimCellOptions cell;
  // A small cell with a heavy load keeps the test short: 5 mAh at 500 mA last 5 / 500 h, or 36 s,
  // and the cut-off comes before that, within the 60 s run() waits.
  cell.capacity_mah = 5;
  cell.load = ZamrelSimLoadSteps{{{500.0, 1.0}}};
  options.cell = cell;
  auto board = start_board(options);
  const std::string workbook = folder.file("cell.xlsx");
  ASSERT_EQ(run({"--until-voltage-below", "3.3", "--out", workbook, "--mqtt",
                 "127.0.0.1:" + std::to_string(broker.port()), "--topic", "lab/cell"},
                {board.get()}),
            0)
      << err();
  EXPECT_EQ(last_line(out()), "Ended: stopped by condition: voltage below 3.3 V for 5 samples on board B7E2") << out();
  EXPECT_NE(err().find("Stop condition met on board B7E2: voltage below 3.3 V for 5 samples ("), std::string::npos)
      << err();
  // The simulator's own integrals of what the cell gave, a measure that does not depend on the
  // recorder's samples.
  const double delivered_mah = board->delivered().mah, delivered_mwh = board->delivered().mwh;
  // The cut-off has to come late in the discharge but before the cell is empty; otherwise the
  // voltage condition would not be what ended the run.
  ASSERT_GT(delivered_mah, 4.0);
  ASSERT_LT(delivered_mah, 5.0);

  ASSERT_EQ(journals().size(), 1u);
  const ZamrelJournal journal = read_journal(journals()[0]);
  ASSERT_TRUE(journal.ended_cleanly);
  EXPECT_EQ(journal.end.how, "stopped by condition: voltage below 3.3 V for 5 samples on board B7E2");
  ASSERT_EQ(journal.totals.size(), 1u);
  const ZamrelRunTotals& totals = journal.totals[0];
  EXPECT_EQ(totals.uuid, "B7E2");
  ASSERT_TRUE(totals.charge_at_condition && totals.energy);
  // Allows 1 %, where the run's charge further down is held to 0.5 %. This figure is taken when
  // the condition is met, and the cell goes on giving current until the board is stopped.
  EXPECT_NEAR(*totals.charge_at_condition, delivered_mah, 0.01 * delivered_mah);
  // The stretch of the whole run over the samples kept.
  const ZamrelJournal::Sensor* v = nullptr;
  const ZamrelJournal::Sensor* i = nullptr;
  for (const auto& s : journal.sensors) (s.type == "Voltage" ? v : i) = &s;
  ASSERT_TRUE(v && i);
  const ZamrelHistorySamples vs(v->history), is(i->history);
  const ZamrelStretchSummary whole = summarize_stretch(vs, is, 0, 1e9);
  ASSERT_TRUE(whole.charge && whole.energy);
  ASSERT_TRUE(totals.charge);
  // The totals were added up while the run went on, the stretch is worked out afterwards from the
  // samples kept. Agreement to 1e-9 means that both used the same samples; a lost one would show.
  EXPECT_NEAR(*totals.charge, whole.charge->milliamp_hours, 1e-9 * whole.charge->milliamp_hours);
  EXPECT_NEAR(*totals.energy, whole.energy->milliwatt_hours, 1e-9 * whole.energy->milliwatt_hours);
  EXPECT_NEAR(*totals.charge, delivered_mah, 0.005 * delivered_mah);
  EXPECT_NEAR(*totals.energy, delivered_mwh, 0.005 * delivered_mwh);
  // The condition's own mark.
  ASSERT_EQ(journal.marks.size(), 1u);
  EXPECT_EQ(journal.marks[0].text, "Stop condition: voltage below 3.3 V for 5 samples");
  EXPECT_NE(err().find("Board B7E2: 0:00:"), std::string::npos) << err();

  // The "Run" sheet: the board's row ends with its figures.
  const std::vector<ReadSheet> sheets = read_xlsx(workbook);
  const auto run_sheet = std::find_if(sheets.begin(), sheets.end(), [](const ReadSheet& s) { return s.name == "Run"; });
  ASSERT_NE(run_sheet, sheets.end());
  // The condition's mark is the workbook's last sheet, at the journal's time.
  ASSERT_EQ(sheets.back().name, "Marks");
  ASSERT_EQ(sheets.back().rows.size(), 2u);
  EXPECT_DOUBLE_EQ(sheets.back().rows[1][0].get<double>(), journal.marks[0].time);
  EXPECT_EQ(sheets.back().rows[1][1], journal.marks[0].text);
  const nlohmann::json& rows = run_sheet->rows;
  std::size_t heading = 0;
  while (heading < rows.size() && !(rows[heading].size() > 0 && rows[heading][0] == "UUID")) ++heading;
  ASSERT_LT(heading + 1, rows.size()) << rows.dump();
  const nlohmann::json& names = rows[heading];
  const nlohmann::json& row = rows[heading + 1];
  // Looks a cell up by its column's name, so the order of the columns is free. A missing column
  // gives a text that names it, which cannot equal the expected value.
  auto cell_of = [&](const std::string& name) {
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (names[c] == name) return row.at(c);
    }
    return nlohmann::json("missing " + name);
  };
  EXPECT_EQ(cell_of("Elapsed (h:mm:ss)"), elapsed_text(totals.elapsed));
  EXPECT_DOUBLE_EQ(cell_of("Charge (mAh)").get<double>(), *totals.charge);
  EXPECT_DOUBLE_EQ(cell_of("Energy (mWh)").get<double>(), *totals.energy);
  EXPECT_DOUBLE_EQ(cell_of("Charge at condition (mAh)").get<double>(), *totals.charge_at_condition);
  const auto ended_row = std::find_if(rows.begin(), rows.end(), [](const nlohmann::json& r) { return r.size() > 1 && r[0] == "Ended"; });
  ASSERT_NE(ended_row, rows.end());
  EXPECT_EQ((*ended_row)[1], journal.end.how);

  // On the broker: the charge and the energy, the last of each the run's.
  auto last_of = [](const std::vector<MqttSubscriber::Message>& messages, const std::string& topic) {
    // Gives the last message of a topic and how many there were; the optional stays empty while
    // none has come.
    std::optional<nlohmann::json> last;
    std::size_t count = 0;
    for (const auto& m : messages) {
      if (m.topic != topic) continue;
      last = nlohmann::json::parse(m.payload);
      ++count;
    }
    return std::make_pair(last, count);
  };
  // Messages may still be arriving after the program has ended, so this waits until the last
  // charge is the run's final one. The comparison is exact: the number has to come through its
  // JSON text unchanged.
  ASSERT_TRUE(subscriber.wait_for(
      [&](const auto& m) {
        const auto charge = last_of(m, "lab/cell/B7E2/charge").first;
        return charge && (*charge)["value"].template get<double>() == *totals.charge;
      },
      20));
  ASSERT_TRUE(subscriber.wait_for([&](const auto& m) { return last_of(m, "lab/cell/B7E2/energy").first.has_value(); }, 20));
  const auto [charge, charges] = last_of(subscriber.messages(), "lab/cell/B7E2/charge");
  const auto [energy, energies] = last_of(subscriber.messages(), "lab/cell/B7E2/energy");
  EXPECT_EQ((*charge)["unit"], "mAh");
  EXPECT_EQ((*energy)["unit"], "mWh");
  EXPECT_DOUBLE_EQ((*energy)["value"].get<double>(), *totals.energy);
  // About once a second over a run of half a minute; QoS 1 may repeat one.
  EXPECT_GE(charges, 15u);
  // A run of 32.7 s allows 2 × 32 + 4 = 68 messages: one a second, each delivered twice, and a few
  // more for the start and the end.
  EXPECT_LE(charges, 2 * static_cast<std::size_t>(totals.elapsed) + 4);
}

// A warning goes on; the duration ends the run; a board of --board that is
// not there is said at once.
TEST_F(RecordProgram, AWarningLetsTheRunGoOnAndAMissingBoardIsRefused) {
  ZamrelBoardSimOptions options;
  options.rate_hz = 50;
  auto board = start_board(options);
  // The board reads a steady 3.30 V and 120 mA, with noise.
  ASSERT_EQ(run({"--seconds", "1.5", "--until-voltage-below", "3.5", "--until-current-below", "10", "--warn-only",
                 "--samples", "3", "--csv", folder.file("run.csv")},
                {board.get()}),
            0)
      << err();
  EXPECT_EQ(last_line(out()), "Ended: stopped after 1.5 s");
  EXPECT_NE(err().find("[WARNING] Condition met on board B7E2: voltage below 3.5 V for 3 samples ("), std::string::npos) << err();
  EXPECT_EQ(err().find("current below"), std::string::npos) << err();
  // Read before the second run below, while the folder holds the journal of this run alone.
  const ZamrelJournal journal = read_journal(journals().at(0));
  EXPECT_EQ(journal.end.how, "stopped after 1.5 s");
  // The voltage stays below the level for the whole run, yet there is a single mark: a condition
  // that goes on being met is not reported again.
  ASSERT_EQ(journal.marks.size(), 1u);
  EXPECT_EQ(journal.marks[0].text, "Warning: voltage below 3.5 V for 3 samples");
  ASSERT_EQ(journal.totals.size(), 1u);
  // A warning does not fix a charge at the condition, though the run's charge is counted as usual.
  EXPECT_FALSE(journal.totals[0].charge_at_condition);
  EXPECT_GT(journal.totals[0].charge.value_or(0), 0);

  // The board on the port does answer, but it is not FFFF. This has its own status, apart from
  // that of no board answering.
  EXPECT_EQ(run({"--until-charge", "1", "--board", "FFFF", "--csv", folder.file("run2.csv")}, {board.get()}),
            kExitNoSuchBoard);
  EXPECT_NE(err().find("Board FFFF of --board did not answer"), std::string::npos) << err();
}

// A board lost during a run has its conditions suspended, said in the log;
// back on its link, its samples in a row count again from its return.
TEST_F(RecordProgram, ALostBoardsConditionsWaitForItsReturn) {
  ZamrelBoardSimOptions options;
  options.rate_hz = 100;
  options.link_path = folder.file("bench-1");
  auto first = start_board(options);
  // The board reads some 3.30 V: every sample is below the level.
  ChildProcess recorder(ZAMREL_RECORD_PROGRAM,
                        {"--until-voltage-below", "3.5", "--samples", "20", "--warn-only", "--csv", folder.file("run.csv")},
                        {{"ZAMREL_SYSTEM_PORTS", "0"},
                         {"ZAMREL_EXTRA_PORTS", options.link_path},
                         {"APPDATA", folder.path().string()}},
                        folder.file("out.txt"), folder.file("err.txt"));
  // The condition has to have been met once before the board goes, so that a second warning can
  // come only from a count begun anew.
  ASSERT_TRUE(poll_until([&] { return err().find("[WARNING] Condition met") != std::string::npos; }, 30)) << err();
  first->stop();
  ASSERT_TRUE(poll_until([&] { return err().find("its stop conditions are suspended") != std::string::npos; }, 30))
      << err();
  auto back = start_board(options);
  ASSERT_TRUE(poll_until([&] { return err().find("its stop conditions apply again") != std::string::npos; }, 30))
      << err();
  ASSERT_TRUE(poll_until(
      [&] {
        const std::string e = err();
        // Searches from the message of the return onwards, so the first warning is not taken for
        // the second. Both searches use one copy of the log, which the recorder is still adding
        // to.
        return e.find("[WARNING] Condition met", e.find("apply again")) != std::string::npos;
      },
      30))
      << err();
  recorder.signal(SIGINT);
  ASSERT_EQ(recorder.wait(30), 0) << err();
  EXPECT_EQ(last_line(out()), "Ended: stopped by SIGINT");
  // The second warning comes 20 samples after the return, not at it.
  const ZamrelJournal journal = read_journal(journals().at(0));
  // The two warnings, beside the marks of the board lost and found.
  std::vector<ZamrelRunMark> warnings;
  for (const ZamrelRunMark& m : journal.marks) {
    // rfind at position 0 tests whether the text begins with "Warning: ".
    if (m.text.rfind("Warning: ", 0) == 0) warnings.push_back(m);
  }
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(journal.marks.size(), 4u);
  std::optional<double> found;
  for (const ZamrelRunEvent& e : journal.events) {
    if (e.found) found = e.time;
  }
  ASSERT_TRUE(found);
  EXPECT_GT(warnings[1].time, *found);
  const ZamrelJournal::Sensor* voltage = nullptr;
  for (const auto& s : journal.sensors) {
    if (s.type == "Voltage") voltage = &s;
  }
  ASSERT_TRUE(voltage);
  std::size_t after = 0;
  for (std::size_t k = 0; k < voltage->history.time.size(); ++k) {
    const double t = voltage->history.time[k];
    // Both ends count: the warning carries the time of the sample that completed the row, so that
    // sample is the twentieth. If samples from before the loss had been carried over, fewer than
    // 20 would lie in this span.
    if (t >= *found && t <= warnings[1].time) ++after;
  }
  EXPECT_EQ(after, 20u);
}

}  // namespace
