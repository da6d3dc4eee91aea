#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "recorder/zamrel_journal_reader.h"
#include "recorder/zamrel_record_options.h"
#include "support/child_process.h"
#include "support/poll_until.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"
#include "support/xlsx_reader.h"

namespace {

TEST(RecordArguments, EveryActionAndWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    const char* error;  // nullptr: accepted
    ZamrelRecordOptions::Action action;
  };
  using A = ZamrelRecordOptions::Action;
  const Case cases[] = {
      {{"--help"}, nullptr, A::help},
      {{"--list"}, nullptr, A::list},
      {{"--seconds", "2.5", "--out", "r.xlsx"}, nullptr, A::record},
      {{"--seconds", "3", "--csv", "r.csv", "--resolution", "best"}, nullptr, A::record},
      {{"--seconds", "3", "--out", "r.xlsx", "--mqtt", "localhost:1884", "--topic", "lab/b1"}, nullptr, A::record},
      {{"--from-journal", "j.csv", "--out", "r.xlsx"}, nullptr, A::from_journal},
      {{}, "give one of", A::help},
      {{"--list", "--seconds", "2", "--out", "r.xlsx"}, "give one of", A::help},
      {{"--seconds", "0", "--out", "r.xlsx"}, "--seconds wants", A::help},
      {{"--seconds", "inf", "--out", "r.xlsx"}, "--seconds wants", A::help},
      {{"--seconds", "two", "--out", "r.xlsx"}, "--seconds wants", A::help},
      {{"--seconds", "2"}, "--seconds wants --out", A::help},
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
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"zamrel-record"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ZamrelRecordArguments parsed = parse_record_arguments(static_cast<int>(argv.size()), argv.data());
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    if (c.error) {
      EXPECT_FALSE(parsed.options) << joined;
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << joined << "-> " << parsed.error;
    } else {
      ASSERT_TRUE(parsed.options) << joined << "-> " << parsed.error;
      EXPECT_EQ(parsed.options->action, c.action) << joined;
    }
  }
  const char* mqtt[] = {"zamrel-record", "--seconds", "1", "--out", "r.xlsx", "--mqtt", "broker.lab", "--topic", "lab"};
  const ZamrelRecordArguments parsed = parse_record_arguments(9, mqtt);
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->mqtt_host, "broker.lab");
  EXPECT_EQ(parsed.options->mqtt_port, 1883);
}

class RecordProgram : public ::testing::Test {
 protected:
  // Starts zamrel-record on the given boards' ports (none: an empty list).
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args,
                                      const std::vector<ZamrelBoardSim*>& boards = {}) {
    std::string ports;
    for (auto* b : boards) ports += (ports.empty() ? "" : ":") + b->device_path();
    std::map<std::string, std::string> env = {{"ZAMREL_SYSTEM_PORTS", "0"},
                                              {"ZAMREL_EXTRA_PORTS", ports.empty() ? "/nonexistent/port" : ports},
                                              {"APPDATA", folder.path().string()}};
    return std::make_unique<ChildProcess>(ZAMREL_RECORD_PROGRAM, args, env, folder.file("out.txt"),
                                          folder.file("err.txt"));
  }
  int run(const std::vector<std::string>& args, const std::vector<ZamrelBoardSim*>& boards = {}) {
    return start(args, boards)->wait(60);
  }
  std::string out() const { return read_bytes(folder.file("out.txt")); }
  std::string err() const { return read_bytes(folder.file("err.txt")); }

  std::vector<std::string> journals() const {
    std::vector<std::string> found;
    const auto runs = folder.path() / "ZamrelApp" / "runs";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(runs, ec)) {
      if (e.path().extension() == ".csv") found.push_back(e.path().string());
    }
    return found;
  }

  // CSV lines of the samples file: sensor id to its times and values.
  std::map<std::string, DataHistory> read_samples_csv(const std::string& path) {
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
      out[f[0]].time.push_back(std::stod(f[1]));
      out[f[0]].value.push_back(std::stod(f[2]));
      first_voltage = first_voltage.empty() && f[0].find("_Voltage") != std::string::npos ? f[0] : first_voltage;
    }
    return out;
  }

  ScratchFolder folder;
  std::string first_voltage;  // of the last CSV read
};

TEST_F(RecordProgram, HelpAndBadArgumentsAnswerWithoutTouchingAPort) {
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_NE(out().find("zamrel-record --seconds N"), std::string::npos) << out();
  EXPECT_EQ(run({"--seconds", "-1", "--out", folder.file("r.xlsx")}), kExitBadArguments);
  EXPECT_NE(err().find("--seconds wants a number of seconds above 0"), std::string::npos) << err();
  EXPECT_NE(err().find("Usage:"), std::string::npos) << err();
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"err.txt", "out.txt"}));
}

TEST_F(RecordProgram, ListPrintsEveryBoardAndFailsWithoutOne) {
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
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected = {a->device_path() + " B7E2 Voltage:V Current:mA",
                                       b->device_path() + " C0FFEE Voltage:mV"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);

  EXPECT_EQ(run({"--list"}), kExitNoBoard);
  EXPECT_EQ(out(), "");
  EXPECT_NE(err().find("No board answered"), std::string::npos) << err();
  EXPECT_EQ(run({"--seconds", "1", "--out", folder.file("r.xlsx")}), kExitNoBoard);
  EXPECT_FALSE(std::filesystem::exists(folder.file("r.xlsx")));
}

// Every DATA line of both boards is a sample of the CSV file and of the
// journal; the first voltage sensor's are the workbook's rows, as the
// window's export makes them.
TEST_F(RecordProgram, RecordsEveryReadingOfEveryBoard) {
  ZamrelBoardSimOptions fast, other;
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
    EXPECT_LT(res - commands.begin(), std::find(commands.begin(), commands.end(), "START!") - commands.begin());
    EXPECT_EQ(board->resolution(), "BALANCED");
  }

  const std::map<std::string, DataHistory> samples = read_samples_csv(csv);
  ASSERT_EQ(samples.size(), 4u);
  for (auto* board : {a.get(), b.get()}) {
    const std::string uuid = board == a.get() ? "B7E2" : "C0FFEE";
    for (const std::string type : {"Voltage", "Current"}) {
      EXPECT_EQ(samples.at(uuid + "_" + type).time.size(), static_cast<std::size_t>(board->data_lines_sent(type)))
          << uuid << " " << type;
      EXPECT_GT(board->data_lines_sent(type), 100);
    }
  }

  const std::vector<ReadSheet> sheets = read_xlsx(workbook);
  ASSERT_EQ(sheets.size(), 1u);
  const auto& rows = sheets[0].rows;
  EXPECT_EQ(rows[0], nlohmann::json({"Time (s)", "Voltage (V)", "Current (mA)"}));
  const DataHistory& volts = samples.at(first_voltage);
  ASSERT_EQ(rows.size(), volts.time.size() + 1);
  for (std::size_t i = 0; i < volts.time.size(); ++i) {
    // The workbook holds 16 significant digits.
    ASSERT_DOUBLE_EQ(rows[i + 1][0].get<double>(), volts.time[i]) << i;
    ASSERT_DOUBLE_EQ(rows[i + 1][1].get<double>(), volts.value[i]) << i;
    ASSERT_TRUE(rows[i + 1][2].is_number()) << i;
  }

  ASSERT_EQ(journals().size(), 1u);
  const ZamrelJournal journal = read_journal(journals()[0]);
  EXPECT_TRUE(journal.ended_cleanly);
  for (const auto& sensor : journal.sensors) EXPECT_EQ(sensor.history.time, samples.at(sensor.id).time) << sensor.id;
}

TEST_F(RecordProgram, SigtermEndsTheRunAndKeepsEverySample) {
  ZamrelBoardSimOptions fast;
  fast.rate_hz = 100;
  auto a = start_board(fast);
  const std::string workbook = folder.file("run.xlsx");
  auto recorder = start({"--seconds", "120", "--out", workbook}, {a.get()});
  // Once the run is under way: the board streams after START.
  ASSERT_TRUE(a->wait_for_command("START!", 30));
  ASSERT_TRUE(poll_until([&] { return a->data_lines_sent("Voltage") >= 50; }, 30))
      << "the board sent " << a->data_lines_sent("Voltage") << " readings in 30 s; " << err();
  recorder->signal(SIGTERM);
  ASSERT_EQ(recorder->wait(30), 0) << err();
  EXPECT_TRUE(a->wait_for_command("STOP!", 10));
  EXPECT_NE(err().find("Data collection stopped by SIGTERM"), std::string::npos) << err();
  EXPECT_EQ(read_xlsx(workbook)[0].rows.size(), static_cast<std::size_t>(a->data_lines_sent("Voltage")) + 1);
}

TEST_F(RecordProgram, AFailedWriteExitsWithFourAndLeavesNoPartOfTheFile) {
  auto a = start_board();
  const std::string csv = folder.file("run.csv");
  ASSERT_EQ(run({"--seconds", "0.5", "--out", folder.file("missing/run.xlsx"), "--csv", csv}, {a.get()}),
            kExitWriteFailed);
  EXPECT_NE(err().find("[ERROR] The workbook " + folder.file("missing/run.xlsx") + " was not written"),
            std::string::npos)
      << err();
  EXPECT_TRUE(std::filesystem::exists(csv));  // what could be written still is
  std::vector<std::string> names = folder.names();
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
  std::optional<std::chrono::steady_clock::time_point> enough_at;
  const bool enough = poll_until(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        marks.push_back({now, a->data_lines_sent("Voltage")});
        if (!enough_at && marks.back().sent > 200) enough_at = now;
        return enough_at && now - *enough_at >= std::chrono::seconds(1);
      },
      60);
  recorder->signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(recorder->wait(30), 128 + SIGKILL);
  int sent_a_second_before = 0;
  for (const Mark& m : marks) {
    if (killed - m.when >= std::chrono::seconds(1)) sent_a_second_before = m.sent;
  }
  ASSERT_TRUE(enough) << "the board sent " << a->data_lines_sent("Voltage") << " readings in 60 s";
  ASSERT_GT(sent_a_second_before, 200);

  ASSERT_EQ(journals().size(), 1u);
  const std::string journal = journals()[0];
  const std::string workbook = folder.file("kept.xlsx");
  ASSERT_EQ(run({"--from-journal", journal, "--out", workbook}), 0) << err();
  EXPECT_NE(err().find("its run did not end cleanly"), std::string::npos) << err();
  const auto rows = read_xlsx(workbook)[0].rows;
  EXPECT_GE(rows.size() - 1, static_cast<std::size_t>(sent_a_second_before));
  EXPECT_LE(rows.size() - 1, static_cast<std::size_t>(a->data_lines_sent("Voltage")));
  for (std::size_t i = 2; i < rows.size(); ++i) ASSERT_GT(rows[i][0].get<double>(), rows[i - 1][0].get<double>());

  write_bytes(folder.file("other.csv"), "Time (s),Voltage (V)\n");
  EXPECT_EQ(run({"--from-journal", folder.file("other.csv"), "--out", workbook}), kExitUnreadableJournal);
  EXPECT_NE(err().find("is not a run journal"), std::string::npos) << err();
}

}  // namespace
