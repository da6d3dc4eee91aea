/*
 * Writes workbooks of several boards into a scratch folder, reads them back and compares sheet
 * names and cell values with the expected ones. The helpers build the input, a table wrapped in a
 * board plus the facts of the run, and pick sheets and rows out of what was read. Sheet order is
 * part of what is checked: boards in the order they were added, then "Run", then further sheets,
 * so many checks find a sheet by its index. Cells are compared as JSON, where null stands for an
 * empty cell. The last test cancels a write and looks at what is left on disk.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/xlsx_reader.h"
#include "export/zamrel_button_table.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_workbook_writer.h"

namespace {

using nlohmann::json;
using Status = ZamrelWriteOutcome::Status;

// A board's Monitor table of n samples at 25 Hz from `t0`, its voltages
// `volts` apart from the next board's; no current history for a V-only board.
std::shared_ptr<ZamrelExportTable> monitor(std::size_t n, double volts, bool with_current = true) {
  // Current readings are stamped 0.01 s after the voltage readings, yet the tables read back show
  // the voltage's times. With n = 2 and volts = 3.3 the rows are [0, 3.3, 100] and [0.04, 3.301,
  // 101].
  DataHistory v, i;
  for (std::size_t k = 0; k < n; ++k) {
    v.time.push_back(0.04 * static_cast<double>(k));
    v.value.push_back(volts + 0.001 * static_cast<double>(k));
    i.time.push_back(0.04 * static_cast<double>(k) + 0.01);
    i.value.push_back(100.0 + static_cast<double>(k));
  }
  // A missing current history is passed as nullopt, not as an empty history. The current column
  // then stays, with its heading and empty cells.
  return std::make_shared<ZamrelMonitorTable>(std::move(v), with_current ? std::optional<DataHistory>(std::move(i))
                                                                         : std::nullopt);
}

// Fills in only the UUID and the table. The other fields keep their defaults, and a test sets
// those it looks at.
ZamrelWorkbookBoard board(const std::string& uuid, std::shared_ptr<ZamrelExportTable> table) {
  ZamrelWorkbookBoard b;
  b.uuid = uuid;
  b.table = std::move(table);
  return b;
}

// These four facts become the first four rows of "Run", in the order Start, Program, Version,
// Ended. The default of 4 in board_rows counts them, so a fact added here moves every row index
// below.
ZamrelRunFacts facts() {
  ZamrelRunFacts run;
  run.start_time = "2026-12-21T09:00:00.123+02:00";
  run.program = "zamrel";
  run.version = "1.4.0";
  run.ended = "Stop";
  return run;
}

std::vector<std::string> names_of(const std::vector<ReadSheet>& sheets) {
  std::vector<std::string> names;
  for (const ReadSheet& sheet : sheets) names.push_back(sheet.name);
  return names;
}

// The result refers into the caller's vector, which must outlive it. A missing sheet throws, which
// GoogleTest reports as a failure of the running test, so no caller needs a check for null.
const ReadSheet& sheet_named(const std::vector<ReadSheet>& sheets, const std::string& name) {
  for (const ReadSheet& sheet : sheets) {
    if (sheet.name == name) return sheet;
  }
  throw std::runtime_error("no sheet " + name);
}

// The Run sheet's heading row and board rows, below its key/value rows and the gap.
json board_rows(const ReadSheet& run, std::size_t facts = 4) {
  // One empty row parts the facts from the headings, so with 4 facts the headings are at row 5. In
  // the result the headings are element 0 and board b is element b + 1. A sheet that is too short
  // gives an empty array.
  json rows = json::array();
  for (std::size_t r = facts + 1; r < run.rows.size(); ++r) rows.push_back(run.rows[r]);
  return rows;
}

// The order matters: the tests read the UUID at index 0 and the sheet name at index 9, and a
// board's own extra columns start at index 10.
const json kRunHeadings = json::parse(R"j(["UUID", "Name", "Port", "Voltage unit at Start", "Current unit at Start",
  "Voltage unit at end", "Current unit at end", "Resolution", "Samples", "Sheet"])j");

TEST(BoardWorkbook, TwoBoardsAndTheRunSheet) {
  ScratchFolder folder;
  ZamrelWorkbookContents contents;
  contents.boards.push_back(board("A1", monitor(2, 3.3)));
  contents.boards[0].name = "Bench left";
  contents.boards[0].port = "/dev/pts/5";
  contents.boards[0].units_at_start = {"V", "mA"};
  contents.boards[0].units_at_end = {"mV", "mA"};
  contents.boards[0].resolution = "FAST";
  // The sample count is shown as given and not counted from the table: this table has two rows,
  // and "Run" must say 4.
  contents.boards[0].samples = 4;
  // A board with a voltage sensor only: empty current cells, no current unit.
  contents.boards.push_back(board("B2", monitor(3, 5.0, false)));
  contents.boards[1].port = "/tmp/bench-2";
  // An empty unit comes out as an empty cell, and so does the name, which is never set for this
  // board.
  contents.boards[1].units_at_start = {"V", ""};
  contents.boards[1].units_at_end = {"V", ""};
  contents.boards[1].resolution = "BEST";
  contents.boards[1].samples = 3;
  contents.run = facts();
  // ASSERT and not EXPECT, because after a failed write there would be no workbook to read.
  ASSERT_EQ(ZamrelWorkbookWriter().write_replacing(contents, folder.file("run.xlsx")).status, Status::written);

  const auto sheets = read_xlsx(folder.file("run.xlsx"));
  // The first board's sheet is "Sheet1" and not its UUID; the second board's sheet bears its UUID.
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "B2", "Run"}));
  EXPECT_EQ(sheets[0].rows, json::parse(R"j([["Time (s)", "Voltage (V)", "Current (mA)"], [0, 3.3, 100],
                                              [0.04, 3.301, 101]])j"));
  EXPECT_EQ(sheets[1].rows, json::parse(R"j([["Time (s)", "Voltage (V)", "Current (mA)"], [0, 5, null],
                                              [0.04, 5.001, null], [0.08, 5.002, null]])j"));
  // The rows read back are as wide as the widest one, ten cells here. A fact fills two of them and
  // leaves eight nulls, and the gap is a row of ten nulls.
  json expected_run = json::parse(R"j([
    ["Start", "2026-12-21T09:00:00.123+02:00", null, null, null, null, null, null, null, null],
    ["Program", "zamrel", null, null, null, null, null, null, null, null],
    ["Version", "1.4.0", null, null, null, null, null, null, null, null],
    ["Ended", "Stop", null, null, null, null, null, null, null, null],
    [null, null, null, null, null, null, null, null, null, null]])j");
  expected_run.push_back(kRunHeadings);
  expected_run.push_back(json::parse(R"j(["A1", "Bench left", "/dev/pts/5", "V", "mA", "mV", "mA", "FAST", 4,
                                          "Sheet1"])j"));
  expected_run.push_back(json::parse(R"j(["B2", null, "/tmp/bench-2", "V", null, "V", null, "BEST", 3, "B2"])j"));
  EXPECT_EQ(sheets[2].rows, expected_run);
}

// Each board's table continues on sheets of its own, in Button mode too;
// the progress counts the rows of every board.
TEST(BoardWorkbook, ThreeBoardsContinueOnTheirOwnSheets) {
  ScratchFolder folder;
  // With three records to a sheet, 7 points take three sheets (3 + 3 + 1), 3 points fill one
  // exactly, and 5 points take two (3 + 2). Together they are the 15 rows the progress must
  // report.
  const std::size_t points[] = {7, 3, 5};
  ZamrelWorkbookContents contents;
  for (std::size_t b = 0; b < 3; ++b) {
    std::vector<double> v, i;
    for (std::size_t k = 0; k < points[b]; ++k) {
      // The pair of values tells the board and the point: point 1 of board 2 is [2.5, 21]. A row
      // that strayed to another board's sheet would not match.
      v.push_back(static_cast<double>(b) + 0.5 * static_cast<double>(k));
      i.push_back(10.0 * static_cast<double>(b) + static_cast<double>(k));
    }
    contents.boards.push_back(board(std::string(1, static_cast<char>('A' + b)) + std::to_string(b + 1),
                                    std::make_shared<ZamrelButtonTable>(v, i)));
  }
  contents.run = facts();
  ZamrelWorkbookWriter writer;
  writer.sheet_rows = 4;  // a heading and three records per sheet
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  writer.progress = [&](std::size_t written, std::size_t total) {
    progress.emplace_back(written, total);
    return true;
  };
  ASSERT_EQ(writer.write_replacing(contents, folder.file("vi.xlsx")).status, Status::written);
  // So few rows give a single call, at the end, with the sum over all three boards. The cancel
  // test below has enough rows to be called in between, at 4096 and 8192.
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{15, 15}}));

  const auto sheets = read_xlsx(folder.file("vi.xlsx"));
  // Only the first board continues as "Sheet2" and "Sheet3". A later board repeats its own name
  // with a number, as in "C3 (2)".
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3", "B2", "C3", "C3 (2)", "Run"}));
  const std::vector<std::vector<std::string>> sheets_of = {{"Sheet1", "Sheet2", "Sheet3"}, {"B2"}, {"C3", "C3 (2)"}};
  for (std::size_t b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    json records = json::array();
    for (std::size_t s = 0; s < sheets_of[b].size(); ++s) {
      const ReadSheet& sheet = sheet_named(sheets, sheets_of[b][s]);
      ASSERT_FALSE(sheet.rows.empty());
      EXPECT_EQ(sheet.rows[0], json::parse(R"j(["Voltage (V)", "Current (mA)"])j"));
      // A sheet that is followed by another is full, with 4 rows. The last one has the heading and
      // (n - 1) % 3 + 1 records: 7 points leave 1 record and so 2 rows, 3 points leave 3 and so 4
      // rows, 5 points leave 2 and so 3 rows. The formula needs at least one point, as the
      // subtraction is unsigned.
      EXPECT_EQ(sheet.rows.size(), s + 1 < sheets_of[b].size() ? 4u : 1 + (points[b] - 1) % 3 + 1);
      for (std::size_t r = 1; r < sheet.rows.size(); ++r) records.push_back(sheet.rows[r]);
    }
    json expected = json::array();
    for (std::size_t k = 0; k < points[b]; ++k) {
      expected.push_back({static_cast<double>(b) + 0.5 * static_cast<double>(k), 10.0 * static_cast<double>(b) + k});
    }
    // The records of all the board's sheets are joined in sheet order first, so a row lost,
    // repeated or swapped where one sheet ends and the next begins shows here.
    EXPECT_EQ(records, expected);
  }
  const json rows = board_rows(sheets.back());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][0], "A1");
  // For a board with several sheets "Run" names the first one only.
  EXPECT_EQ(rows[1][9], "Sheet1");
  EXPECT_EQ(rows[3][0], "C3");
  EXPECT_EQ(rows[3][9], "C3");
}

// UUIDs a board may send that are no sheet name, or the same name as
// another's: every sheet opens, each board keeps its rows, and "Run" names
// each board's UUID as it came (its hidden characters written out) with its sheet.
TEST(BoardWorkbook, UUIDsThatAreNoSheetNameOrAnothersName) {
  ScratchFolder folder;
  // Both are 37 characters long and differ only after the 33rd, so cutting them to the 31 a sheet
  // name may have makes them equal. The second then gives up two more characters for "~2": 29 + 2
  // = 31.
  const std::string long_a = "0123456789abcdef0123456789abcdef-AAAA";
  const std::string long_b = "0123456789abcdef0123456789abcdef-BBBB";
  const std::vector<std::string> uuids = {"Z0",    "ab12", "AB12",     long_a, long_b,          "Run",
                                          "History", "a/b:c*?[]", "'q'",  "", "\x01\xff\u202e", "Sheet1"};
  // Entry b belongs to uuids[b]; the extra last entry is the "Run" sheet itself. That sheet comes
  // last but has its name first, so the board called "Run" becomes "Run~2". In the same way the
  // first board holds "Sheet1", and the board with that UUID has to give way.
  const std::vector<std::string> expected_names = {
      "Sheet1", "ab12",      "AB12~2", long_a.substr(0, 31), long_b.substr(0, 29) + "~2", "Run~2", "History~2",
      "a_b_c____", "_q_", "Board", "___", "Sheet1~2", "Run"};
  // In the "Run" cells the control character and U+202E appear as readable escapes, and the byte
  // that is not UTF-8 becomes U+FFFD. The sheet name has an underscore for each of the three.
  const std::vector<std::string> expected_uuids = {"Z0", "ab12", "AB12", long_a, long_b, "Run", "History",
                                                   "a/b:c*?[]", "'q'", "", "\\x01\ufffd\\u202e", "Sheet1"};
  ZamrelWorkbookContents contents;
  for (std::size_t b = 0; b < uuids.size(); ++b) {
    // The voltage is the board's index, so the one record on a sheet tells whose sheet it is.
    contents.boards.push_back(board(uuids[b], std::make_shared<ZamrelButtonTable>(std::vector<double>{double(b)},
                                                                                   std::vector<double>{1.0})));
  }
  contents.run = facts();
  ASSERT_EQ(ZamrelWorkbookWriter().write_replacing(contents, folder.file("uuids.xlsx")).status, Status::written);

  const auto sheets = read_xlsx(folder.file("uuids.xlsx"));
  ASSERT_EQ(names_of(sheets), expected_names);
  for (std::size_t b = 0; b < uuids.size(); ++b) {
    EXPECT_EQ(sheets[b].rows[1], json::array({double(b), 1.0})) << expected_names[b];
  }
  const json rows = board_rows(sheets.back());
  ASSERT_EQ(rows.size(), uuids.size() + 1);
  for (std::size_t b = 0; b < uuids.size(); ++b) {
    SCOPED_TRACE(expected_names[b]);
    // A board without a UUID has an empty cell, which reads back as null and not as an empty
    // string.
    EXPECT_EQ(rows[b + 1][0], expected_uuids[b].empty() ? json() : json(expected_uuids[b]));
    EXPECT_EQ(rows[b + 1][9], expected_names[b]);
  }
}

// Later figures come as further key/value rows, board columns and sheets
// after "Run", which take their names before the UUIDs do.
TEST(BoardWorkbook, FurtherRowsColumnsAndSheetsAfterRun) {
  ScratchFolder folder;
  ZamrelWorkbookContents contents;
  contents.boards.push_back(board("A1", monitor(1, 3.3)));
  // "marks" differs only in case from the sheet "Marks" added below. The added sheet keeps its
  // name and the board becomes "marks~2".
  contents.boards.push_back(board("marks", monitor(1, 4.0)));
  // Columns are matched by title and stand in the order they first appear: Charge, Note, Energy.
  // The second board lists Energy before Charge, yet its cells must read 0.5, null, 2.5.
  contents.boards[0].run_columns = {{"Charge (mAh)", 1.25}, {"Note", std::string("cell A")}};
  contents.boards[1].run_columns = {{"Energy (mWh)", 2.5}, {"Charge (mAh)", 0.5}};
  contents.run = facts();
  // The fifth fact moves everything below it down by one: the gap is row 5, the headings row 6 and
  // the two boards rows 7 and 8, which makes nine rows.
  contents.run->more = {{"Stretch start (s)", 12.0}};
  contents.after_run.push_back({"Resistance", {{std::string("Time (s)"), std::string("R (ohm)")}, {120.0, 0.155}}});
  contents.after_run.push_back({"Marks", {{std::string("Time (s)"), std::string("Text")}, {3.5, std::string("fan on")}}});
  ASSERT_EQ(ZamrelWorkbookWriter().write_replacing(contents, folder.file("more.xlsx")).status, Status::written);

  const auto sheets = read_xlsx(folder.file("more.xlsx"));
  ASSERT_EQ(names_of(sheets), (std::vector<std::string>{"Sheet1", "marks~2", "Run", "Resistance", "Marks"}));
  const ReadSheet& run = sheets[2];
  ASSERT_EQ(run.rows.size(), 9u);
  EXPECT_EQ(run.rows[4][0], "Stretch start (s)");
  EXPECT_EQ(run.rows[4][1], 12);
  json headings = kRunHeadings;
  for (const char* more : {"Charge (mAh)", "Note", "Energy (mWh)"}) headings.push_back(more);
  EXPECT_EQ(run.rows[6], headings);
  EXPECT_EQ(json(std::vector<json>(run.rows[7].begin() + 10, run.rows[7].end())), json::parse(R"j([1.25, "cell A", null])j"));
  EXPECT_EQ(json(std::vector<json>(run.rows[8].begin() + 10, run.rows[8].end())), json::parse(R"j([0.5, null, 2.5])j"));
  EXPECT_EQ(sheets[3].rows, json::parse(R"j([["Time (s)", "R (ohm)"], [120, 0.155]])j"));
  EXPECT_EQ(sheets[4].rows, json::parse(R"j([["Time (s)", "Text"], [3.5, "fan on"]])j"));
}

// One board without run facts is the workbook of its table alone; with
// them, "Run" follows; no board at all still gives a workbook that opens.
TEST(BoardWorkbook, OneBoardOrNone) {
  ScratchFolder folder;
  ZamrelWorkbookWriter writer;
  // A heading and two records fit on a sheet, so the three samples need a second one. The
  // comparison with the bare table thus covers a continuation too.
  writer.sheet_rows = 3;
  ZamrelWorkbookContents one;
  one.boards.push_back(board("A1", monitor(3, 3.3)));
  ASSERT_EQ(writer.write_replacing(one, folder.file("one.xlsx")).status, Status::written);
  // A second table with the same values, for the overload that takes a table and no boards. Both
  // ways must give the same names and rows.
  auto table = monitor(3, 3.3);
  ASSERT_EQ(writer.write_replacing(*table, folder.file("table.xlsx")).status, Status::written);
  const auto alone = read_xlsx(folder.file("one.xlsx"));
  ASSERT_EQ(names_of(alone), (std::vector<std::string>{"Sheet1", "Sheet2"}));
  const auto from_table = read_xlsx(folder.file("table.xlsx"));
  ASSERT_EQ(names_of(from_table), names_of(alone));
  for (std::size_t s = 0; s < alone.size(); ++s) EXPECT_EQ(alone[s].rows, from_table[s].rows);

  one.run = facts();
  ASSERT_EQ(writer.write_replacing(one, folder.file("with-run.xlsx")).status, Status::written);
  EXPECT_EQ(names_of(read_xlsx(folder.file("with-run.xlsx"))), (std::vector<std::string>{"Sheet1", "Sheet2", "Run"}));

  ZamrelWorkbookContents none;
  ASSERT_EQ(writer.write_replacing(none, folder.file("none.xlsx")).status, Status::written);
  const auto empty = read_xlsx(folder.file("none.xlsx"));
  // With nothing to write there is still one sheet, since a workbook needs at least one to open.
  // Once "Run" is there, no "Sheet1" is added beside it.
  ASSERT_EQ(names_of(empty), std::vector<std::string>{"Sheet1"});
  none.run = facts();
  ASSERT_EQ(writer.write_replacing(none, folder.file("run-only.xlsx")).status, Status::written);
  const auto run_only = read_xlsx(folder.file("run-only.xlsx"));
  ASSERT_EQ(names_of(run_only), std::vector<std::string>{"Run"});
  // The headings are written even when no board follows them.
  EXPECT_EQ(board_rows(run_only[0]), json::array({kRunHeadings}));
}

// A cancel in the second board's rows leaves the target as it was.
TEST(BoardWorkbook, CancelAcrossBoardsLeavesTheTargetAsItWas) {
  ScratchFolder folder;
  write_bytes(folder.file("old.xlsx"), "the earlier export");
  ZamrelWorkbookContents contents;
  // With 5000 rows in each board, the call at 4096 falls in the first board and the one at 8192 in
  // the second, where the callback returns false.
  contents.boards.push_back(board("A1", monitor(5000, 3.3)));
  contents.boards.push_back(board("B2", monitor(5000, 5.0)));
  contents.run = facts();
  ZamrelWorkbookWriter writer;
  std::vector<std::size_t> seen;
  writer.progress = [&](std::size_t written, std::size_t total) {
    EXPECT_EQ(total, 10000u);
    seen.push_back(written);
    return written < 8192;
  };
  EXPECT_EQ(writer.write_replacing(contents, folder.file("old.xlsx")).status, Status::cancelled);
  EXPECT_EQ(seen, (std::vector<std::size_t>{4096, 8192}));
  EXPECT_EQ(read_bytes(folder.file("old.xlsx")), "the earlier export");
  // The old file must be the only one in the folder, so a cancelled write may not leave a partial
  // workbook beside it.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"old.xlsx"});
}

}  // namespace
