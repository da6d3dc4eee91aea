// The recorder's load steps: a large simulated cell under a stepping load,
// its steps in the log as they come and at the end, and in the "Resistance"
// sheet of --out and of --from-journal, read back by openpyxl.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/sim_ports.h"
#include "support/xlsx_reader.h"

namespace {

constexpr double kCellOhms = 0.150;

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = text.substr(begin, end - begin);
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

const ReadSheet* sheet_named(const std::vector<ReadSheet>& sheets, const std::string& name) {
  for (const ReadSheet& sheet : sheets) {
    if (sheet.name == name) return &sheet;
  }
  return nullptr;
}

// A cell of 100 Ah, whose open-circuit voltage moves by some microvolts over
// a step, at 150 mΩ, under 200 and 1200 mA a second each: every step reads
// 150 mΩ within 2 %, in the log and in both workbooks.
TEST(RecordSteps, ALargeCellsStepsReadItsInternalResistance) {
  ScratchFolder folder;
  ZamrelBoardSimOptions options;
  options.uuid = "CELL1";
  options.noise = 0.3;
  ZamrelSimCellOptions cell;
  cell.capacity_mah = 100000.0;
  cell.internal_ohm = kCellOhms;
  cell.load = ZamrelSimLoadSteps({{200, 1.0}, {1200, 1.0}});
  options.cell = cell;
  const std::unique_ptr<ZamrelBoardSim> board = start_board(options);

  const std::string workbook = folder.file("steps.xlsx");
  const std::map<std::string, std::string> env = {
      {"ZAMREL_SYSTEM_PORTS", "0"}, {"ZAMREL_EXTRA_PORTS", board->device_path()}, {"APPDATA", folder.path().string()}};
  ChildProcess recorder(ZAMREL_RECORD_PROGRAM, {"--seconds", "4.5", "--out", workbook}, env, folder.file("out.txt"),
                        folder.file("err.txt"));
  ASSERT_EQ(recorder.wait(60), 0) << read_bytes(folder.file("err.txt"));
  const std::string err = read_bytes(folder.file("err.txt"));

  // Steps at about 1, 2, 3 and 4 s, each once as found and once at the end.
  const std::vector<std::string> logged = lines_with(err, "] CELL1 Step at ");
  const std::vector<std::string> heading = lines_with(err, "] Load steps of the run: ");
  ASSERT_EQ(heading.size(), 1u) << err;
  const std::size_t count = std::stoul(heading[0].substr(heading[0].find(": ") + 2));
  ASSERT_GE(count, 3u) << err;
  ASSERT_EQ(logged.size(), 2 * count) << err;
  EXPECT_LT(err.find(heading[0]), err.find(logged[count])) << err;

  const std::vector<ReadSheet> sheets = read_xlsx(workbook);
  ASSERT_GE(sheets.size(), 2u);
  ASSERT_EQ(sheets[sheets.size() - 2].name, "Run");
  ASSERT_EQ(sheets.back().name, "Resistance");
  const nlohmann::json& rows = sheets.back().rows;
  ASSERT_EQ(rows.size(), count + 1);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rows[k][0], "CELL1");
    const double i1 = rows[k][3], i2 = rows[k][4], v1 = rows[k][5], v2 = rows[k][6], r = rows[k][7];
    EXPECT_NEAR(std::abs(i2 - i1), 1000.0, 10.0);
    // Full: 4.2 V less the drop.
    EXPECT_NEAR(v1, 4.2 - kCellOhms * i1 / 1000.0, 0.003);
    EXPECT_NEAR(v2, 4.2 - kCellOhms * i2 / 1000.0, 0.003);
    EXPECT_NEAR(r, kCellOhms, 0.02 * kCellOhms);
    // The log's line says the same step.
    const std::string& line = logged[count + k - 1];
    char r_text[16];
    std::snprintf(r_text, sizeof r_text, "R = %.3f \u03a9", r);
    EXPECT_NE(line.find(r_text), std::string::npos) << line;
  }

  // The run read back from its journal finds the same steps in the same samples.
  std::vector<std::string> journals;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder.path() / "ZamrelApp" / "runs", ec)) {
    if (e.path().extension() == ".zrun") journals.push_back(e.path().string());
  }
  ASSERT_EQ(journals.size(), 1u);
  const std::string again = folder.file("again.xlsx");
  ChildProcess from_journal(ZAMREL_RECORD_PROGRAM, {"--from-journal", journals[0], "--out", again}, env,
                            folder.file("out2.txt"), folder.file("err2.txt"));
  ASSERT_EQ(from_journal.wait(60), 0) << read_bytes(folder.file("err2.txt"));
  const std::vector<ReadSheet> again_sheets = read_xlsx(again);
  const ReadSheet* read_back = sheet_named(again_sheets, "Resistance");
  ASSERT_TRUE(read_back);
  ASSERT_EQ(read_back->rows.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    for (std::size_t c = 0; c < rows[k].size(); ++c) {
      if (rows[k][c].is_number()) {
        EXPECT_NEAR(read_back->rows[k][c].get<double>(), rows[k][c].get<double>(), 1e-9) << k << "," << c;
      } else {
        EXPECT_EQ(read_back->rows[k][c], rows[k][c]) << k << "," << c;
      }
    }
  }
}

}  // namespace
