// zamrel-record on a bench of four boards, as a child process: its workbook
// holds every board on sheets of its own in UUID order and the run's facts,
// and the workbook it makes of the run's journal holds the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "recorder/zamrel_journal_reader.h"
#include "recorder/zamrel_run_workbook.h"
#include "runfile/zamrel_run_file_writer.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/sim_bench.h"
#include "support/xlsx_reader.h"

namespace {

using nlohmann::json;

class RecordBoards : public ::testing::Test {
 protected:
  int run(const std::vector<std::string>& args) {
    std::string ports;
    for (const std::string& port : bench.ports()) ports += (ports.empty() ? "" : ":") + port;
    const std::map<std::string, std::string> env = {{"ZAMREL_SYSTEM_PORTS", "0"},
                                                    {"ZAMREL_EXTRA_PORTS", ports.empty() ? "/nonexistent" : ports},
                                                    {"APPDATA", folder.path().string()}};
    return ChildProcess(ZAMREL_RECORD_PROGRAM, args, env, folder.file("out.txt"), folder.file("err.txt")).wait(60);
  }
  std::string err() const { return read_bytes(folder.file("err.txt")); }
  std::string journal() const {
    for (const auto& e : std::filesystem::directory_iterator(folder.path() / "ZamrelApp" / "runs")) {
      if (e.path().extension() == ".zrun") return e.path().string();
    }
    return {};
  }
  // Sensor id to its times and values, from the recorder's CSV file.
  std::map<std::string, DataHistory> samples(const std::string& path) const {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::map<std::string, DataHistory> out;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream s(line);
      for (std::string part; std::getline(s, part, ',');) f.push_back(part);
      if (f.size() != 4) continue;
      out[f[0]].time.push_back(std::stod(f[1]));
      out[f[0]].value.push_back(std::stod(f[2]));
    }
    return out;
  }
  static std::vector<std::string> names_of(const std::vector<ReadSheet>& sheets) {
    std::vector<std::string> names;
    for (const ReadSheet& sheet : sheets) names.push_back(sheet.name);
    return names;
  }

  SimBench bench;
  ScratchFolder folder;
};

TEST_F(RecordBoards, EveryBoardHasItsSheetsAndItsRowOfTheRunAndSoHasItsJournal) {
  std::filesystem::create_directories(folder.path() / "ZamrelApp");
  std::ofstream(folder.path() / "ZamrelApp" / "settings.json") << R"({"board_names": {"B2": "Bench supply"}})";
  bench.start({{"D4", {"Current"}, {"mA"}},
               {"C3", {"Voltage"}, {"V"}},
               {"B2", {"Voltage", "Current"}, {"mV", "A"}},
               {"A1", {"Voltage", "Current"}, {"V", "mA"}}});
  const std::string workbook = folder.file("run.xlsx"), csv = folder.file("run.csv");
  ASSERT_EQ(run({"--seconds", "1.5", "--out", workbook, "--csv", csv, "--resolution", "fast"}), 0) << err();
  const std::map<std::string, DataHistory> stored = samples(csv);

  const std::vector<ReadSheet> sheets = read_xlsx(workbook);
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "B2", "C3", "D4", "Run"}));
  const std::string uuids[] = {"A1", "B2", "C3", "D4"};
  for (std::size_t b = 0; b < 4; ++b) {
    const std::string& uuid = uuids[b];
    SCOPED_TRACE(uuid);
    const json& rows = sheets[b].rows;
    const bool has_voltage = stored.count(uuid + "_Voltage") > 0, has_current = stored.count(uuid + "_Current") > 0;
    ASSERT_TRUE(has_voltage || has_current);
    // A row per voltage sample, or per current sample on a board without voltage.
    const DataHistory& by = stored.at(uuid + (has_voltage ? "_Voltage" : "_Current"));
    ASSERT_GT(by.time.size(), 10u);
    ASSERT_EQ(rows.size(), by.time.size() + 1);
    for (std::size_t k = 0; k < by.time.size(); ++k) {
      ASSERT_DOUBLE_EQ(rows[k + 1][0].get<double>(), by.time[k]) << k;
      ASSERT_EQ(rows[k + 1][1].is_null(), !has_voltage) << k;
      ASSERT_EQ(rows[k + 1][2].is_null(), !has_current) << k;
      if (has_voltage) ASSERT_NEAR(rows[k + 1][1].get<double>(), 3.30, 0.05) << k;
      if (has_current) ASSERT_NEAR(rows[k + 1][2].get<double>(), 120, 12) << k;
    }
  }

  const json& run_rows = sheets.back().rows;
  ASSERT_EQ(run_rows.size(), 4u + 1 + 1 + 4);
  EXPECT_TRUE(std::regex_match(run_rows[0][1].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
      << run_rows[0];
  EXPECT_EQ(run_rows[1][1], "zamrel-record");
  EXPECT_EQ(run_rows[2][1], ZAMREL_VERSION);
  EXPECT_EQ(run_rows[3][1], "stopped after 1.5 s");
  const auto count = [&](const std::string& uuid) {
    double n = 0;
    for (const char* type : {"_Voltage", "_Current"}) {
      if (stored.count(uuid + type)) n += static_cast<double>(stored.at(uuid + type).time.size());
    }
    return n;
  };
  const json wanted[] = {
      {"A1", nullptr, bench["A1"].device_path(), "V", "mA", "V", "mA", "FAST", count("A1"), "Sheet1"},
      {"B2", "Bench supply", bench["B2"].device_path(), "mV", "A", "mV", "A", "FAST", count("B2"), "B2"},
      {"C3", nullptr, bench["C3"].device_path(), "V", nullptr, "V", nullptr, "FAST", count("C3"), "C3"},
      {"D4", nullptr, bench["D4"].device_path(), nullptr, "mA", nullptr, "mA", "FAST", count("D4"), "D4"},
  };
  EXPECT_EQ(run_rows[5], json({"UUID", "Name", "Port", "Voltage unit at Start", "Current unit at Start",
                               "Voltage unit at end", "Current unit at end", "Resolution", "Samples", "Sheet",
                               "Elapsed (h:mm:ss)", "Charge (mAh)", "Energy (mWh)", "Charge at condition (mAh)"}));
  for (std::size_t b = 0; b < 4; ++b) {
    json row = run_rows[6 + b];
    ASSERT_EQ(row.size(), 14u) << row;
    // The run's figures: its time, and a charge and an energy only where the
    // board has the sensors for them; no condition ended this run.
    EXPECT_EQ(row[10], "0:00:01") << uuids[b];
    EXPECT_EQ(row[11].is_number(), uuids[b] != "C3") << row;
    EXPECT_EQ(row[12].is_number(), uuids[b] == "A1" || uuids[b] == "B2") << row;
    EXPECT_TRUE(row[13].is_null()) << row;
    row.erase(row.begin() + 10, row.end());
    EXPECT_EQ(row, wanted[b]) << uuids[b];
  }

  // The run's journal makes the same workbook: the same tables, and the
  // same facts of the run and its boards, but for the start, which the
  // journal takes as it opens, a moment after the run's.
  const std::string kept = folder.file("kept.xlsx");
  ASSERT_FALSE(journal().empty());
  ASSERT_EQ(run({"--from-journal", journal(), "--out", kept}), 0) << err();
  const std::vector<ReadSheet> again = read_xlsx(kept);
  ASSERT_EQ(names_of(again), names_of(sheets));
  for (std::size_t s = 0; s + 1 < sheets.size(); ++s) EXPECT_EQ(again[s].rows, sheets[s].rows) << sheets[s].name;
  const json& kept_run = again.back().rows;
  ASSERT_EQ(kept_run.size(), run_rows.size());
  EXPECT_EQ(kept_run[0][0], "Start");
  for (std::size_t r = 1; r < run_rows.size(); ++r) EXPECT_EQ(kept_run[r], run_rows[r]) << r;
}

// A board that left twice: after its first return its current came back a
// second after its voltage, and after its second it sent voltages only. Its
// workbook, made from the run's file by the recorder and read back, pairs
// each voltage with the nearest current of its own side of the gaps, never
// with one from before the board left, which is nearer in time; a voltage
// whose side has no current has an empty current cell.
TEST_F(RecordBoards, AWorkbooksRowsNeverPairAcrossAGap) {
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "1.0.1"});
  const std::size_t v = writer.sensor({"A1", "Voltage", "/dev/ttyUSB0", "V", "V"});
  const std::size_t i = writer.sensor({"A1", "Current", "/dev/ttyUSB0", "mA", "mA"});
  const auto put = [&](std::size_t sensor, std::vector<double> t, std::vector<double> values) {
    writer.samples(sensor, t.data(), values.data(), t.size());
  };
  put(v, {0.0, 0.5, 1.0}, {3.0, 3.1, 3.2});
  put(i, {0.01, 0.51, 0.99}, {100, 101, 102});
  writer.event({false, 1.0, "A1", "/dev/ttyUSB0"});
  writer.event({true, 1.4, "A1", "/dev/ttyUSB0"});
  put(v, {1.5, 2.0, 2.5}, {4.0, 4.1, 4.2});
  put(i, {3.0, 3.5}, {200, 201});
  writer.event({false, 3.5, "A1", "/dev/ttyUSB0"});
  writer.event({true, 3.6, "A1", "/dev/ttyUSB1"});
  put(v, {3.7, 3.8}, {5.0, 5.1});
  writer.end({"2026-12-21T09:00:05.000+02:00", "stopped"});
  const std::string run_file = folder.file("gaps.zrun"), workbook = folder.file("gaps.xlsx");
  std::string image;
  apply_writes(image, writer.take());
  std::ofstream(run_file, std::ios::binary) << image;

  ASSERT_EQ(run({"--from-journal", run_file, "--out", workbook}), 0) << err();
  const std::vector<ReadSheet> sheets = read_xlsx(workbook);
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "Run"}));
  // By time alone 1.5 s and 2.0 s would take 102 mA of 0.99 s, and 3.7 s
  // and 3.8 s 201 mA of 3.5 s.
  EXPECT_EQ(sheets[0].rows, json::parse(R"j([["Time (s)", "Voltage (V)", "Current (mA)"],
      [0, 3, 100], [0.5, 3.1, 101], [1, 3.2, 102],
      [1.5, 4, 200], [2, 4.1, 200], [2.5, 4.2, 200],
      [3.7, 5, null], [3.8, 5.1, null]])j"));
}

// A journal read back: its boards in UUID order whatever order it declared
// them in, each at the port it was last declared on, in the units it began
// and ended the run in, with the last preset sent to it; a run cut short
// says so.
TEST(JournalWorkbook, EveryBoardAsTheJournalLastSaysAndTheRunAsItEnded) {
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "1.0.1"});
  const std::size_t z_voltage = writer.sensor({"Z9", "Voltage", "/dev/ttyUSB0", "V", "V"});
  const std::size_t b_current = writer.sensor({"B2", "Current", "/dev/ttyUSB1", "mA", "A"});
  const std::size_t b_voltage = writer.sensor({"B2", "Voltage", "/dev/ttyUSB1", "V", "mV"});
  writer.resolution({"", "FAST"});
  const double t[] = {0.0, 0.04, 0.08};
  const double volts[] = {3.3, 3.31, 3.32};
  const double milliamps[] = {120, 121, 122};
  writer.samples(z_voltage, t, volts, 3);
  writer.samples(b_voltage, t, volts, 2);
  writer.samples(b_current, t, milliamps, 3);
  writer.board_unit(z_voltage, "mV");
  writer.samples(z_voltage, t, volts, 1);
  // B2 came back on another port, and was sent a preset of its own.
  writer.sensor({"B2", "Voltage", "/dev/ttyUSB3", "V", "mV"});
  writer.resolution({"B2", "BEST"});
  writer.seal();
  std::string image;
  apply_writes(image, writer.take());
  const ZamrelJournal journal = parse_journal(image);

  const ZamrelBoardLook look(Settings::parse(R"({"board_names": {"Z9": "Load"}})"));
  const ZamrelWorkbookContents contents = journal_workbook(journal, look);
  ASSERT_EQ(contents.boards.size(), 2u);
  const ZamrelWorkbookBoard& b2 = contents.boards[0];
  const ZamrelWorkbookBoard& z9 = contents.boards[1];
  EXPECT_EQ(b2.uuid, "B2");
  EXPECT_EQ(b2.name, "");
  EXPECT_EQ(b2.port, "/dev/ttyUSB3");
  EXPECT_EQ(b2.units_at_start.voltage, "mV");
  EXPECT_EQ(b2.units_at_start.current, "A");
  EXPECT_EQ(b2.resolution, "BEST");
  EXPECT_EQ(b2.samples, 5u);
  ASSERT_TRUE(b2.table);
  EXPECT_EQ(b2.table->row_count(), 2u);
  EXPECT_EQ(z9.uuid, "Z9");
  EXPECT_EQ(z9.name, "Load");
  EXPECT_EQ(z9.port, "/dev/ttyUSB0");
  EXPECT_EQ(z9.units_at_start.voltage, "V");
  EXPECT_EQ(z9.units_at_end.voltage, "mV");
  EXPECT_EQ(z9.units_at_start.current, "");
  EXPECT_EQ(z9.resolution, "FAST");
  EXPECT_EQ(z9.samples, 4u);
  // A board without a Current sensor: its current cells are empty.
  ASSERT_TRUE(z9.table);
  std::vector<std::optional<double>> cells;
  z9.table->row(0, cells);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[1], 3.3);
  EXPECT_FALSE(cells[2]);
  ASSERT_TRUE(contents.run);
  EXPECT_EQ(contents.run->start_time, "2026-12-21T09:00:00.000+02:00");
  EXPECT_EQ(contents.run->program, "zamrel");
  EXPECT_EQ(contents.run->version, "1.0.1");
  EXPECT_EQ(contents.run->ended, "did not end cleanly");
}

}  // namespace
