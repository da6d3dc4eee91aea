/*
 * Writes single tables to disk and reads them back, then makes writes stop or fail and checks what
 * remains. The first tests cover the values: exact doubles, empty cells, a comma locale and rows
 * that spill onto further sheets. The later ones cover the replacing: after a cancel or an error
 * the old file must be unchanged with nothing new beside it, and a link must be followed and not
 * overwritten. Each test has its own scratch folder, so a listing of that folder shows any stray
 * file.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "support/scratch_folder.h"
#include "support/xlsx_reader.h"
#include "export/zamrel_button_table.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_workbook_writer.h"

namespace {

using nlohmann::json;
using Status = ZamrelWriteOutcome::Status;

// A Monitor table of n samples at 25 Hz, readings as the boards write them.
ZamrelMonitorTable monitor_table(std::size_t n) {
  // The remainders keep the readings within 3.3 to 3.399 V and 120.5 to 126.5 mA however large n
  // is, while the times go on rising.
  DataHistory v, i;
  for (std::size_t k = 0; k < n; ++k) {
    v.time.push_back(0.04 * static_cast<double>(k));
    v.value.push_back(3.3 + 0.001 * static_cast<double>(k % 100));
    i.time.push_back(0.04 * static_cast<double>(k) + 0.013);
    i.value.push_back(120.5 + static_cast<double>(k % 7));
  }
  return ZamrelMonitorTable(std::move(v), std::move(i));
}

// Files in the folder besides the given ones.
std::vector<std::string> leftovers(const ScratchFolder& folder, const std::vector<std::string>& expected) {
  // Reports only files that are there and not expected. An expected file that is missing goes
  // unnoticed here, so the callers read those files themselves.
  std::vector<std::string> out;
  for (const std::string& name : folder.names()) {
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
  }
  return out;
}

TEST(WorkbookWriter, ButtonPointsAndHeadingsOnlyReadBack) {
  ScratchFolder folder;
  ZamrelWorkbookWriter writer;
  // One third has no finite decimal form, so it comes back equal only if enough digits are
  // written.
  ZamrelButtonTable points({3.301, 2.75, 1.0 / 3.0}, {12.5, 40.25, 77.0});
  ASSERT_EQ(writer.write_replacing(points, folder.file("points.xlsx")).status, Status::written);
  auto sheets = read_xlsx(folder.file("points.xlsx"));
  ASSERT_EQ(sheets.size(), 1u);
  const json expected = json::parse(R"j([["Voltage (V)", "Current (mA)"], [3.301, 12.5], [2.75, 40.25],
                                         [0.3333333333333333, 77]])j");
  EXPECT_EQ(sheets[0].rows, expected);

  // A table without records still gives one sheet with its headings.
  ZamrelButtonTable none({}, {});
  ASSERT_EQ(writer.write_replacing(none, folder.file("none.xlsx")).status, Status::written);
  sheets = read_xlsx(folder.file("none.xlsx"));
  ASSERT_EQ(sheets.size(), 1u);
  const json headings = json::parse(R"j([["Voltage (V)", "Current (mA)"]])j");
  EXPECT_EQ(sheets[0].rows, headings);
  EXPECT_EQ(leftovers(folder, {"points.xlsx", "none.xlsx"}), std::vector<std::string>{});
}

TEST(WorkbookWriter, MonitorRowsWithEmptyAndNonFiniteCells) {
  ScratchFolder folder;
  // A sheet cell cannot hold NaN, so that reading becomes an empty cell. Its row stays and keeps
  // its time, 0.5.
  DataHistory v{{0.0, 0.5, 1.0}, {3.301, std::nan(""), 3.299}};
  ZamrelMonitorTable no_current(v, std::nullopt);
  ASSERT_EQ(ZamrelWorkbookWriter().write_replacing(no_current, folder.file("m.xlsx")).status, Status::written);
  auto sheets = read_xlsx(folder.file("m.xlsx"));
  ASSERT_EQ(sheets.size(), 1u);
  const json expected = json::parse(R"j([["Time (s)", "Voltage (V)", "Current (mA)"], [0, 3.301, null],
                                         [0.5, null, null], [1, 3.299, null]])j");
  EXPECT_EQ(sheets[0].rows, expected);
}

// Readings parsed from the boards' decimal text come back as the same double.
TEST(WorkbookWriter, NumbersUnderACommaDecimalLocale) {
  // The locale holds for the whole process. Under this one the C library prints 3.301 with a
  // comma, which is not a number in a sheet's XML. If the locale is not installed, setlocale
  // returns null and changes nothing, so the skip has nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  ScratchFolder folder;
  ZamrelButtonTable points({3.301, -0.004}, {1234.5, 0.125});
  const auto outcome = ZamrelWorkbookWriter().write_replacing(points, folder.file("de.xlsx"));
  // Set back before the first ASSERT, because a failing one leaves the test at once and the
  // following tests would run with the comma. The reading below also runs under "C" this way.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(outcome.status, Status::written) << outcome.error;
  const json expected = json::parse(R"j([["Voltage (V)", "Current (mA)"], [3.301, 1234.5], [-0.004, 0.125]])j");
  EXPECT_EQ(read_xlsx(folder.file("de.xlsx"))[0].rows, expected);
}

TEST(WorkbookWriter, RowsBeyondOneSheetContinueOnFurtherSheets) {
  ScratchFolder folder;
  ZamrelWorkbookWriter writer;
  writer.sheet_rows = 4;  // a heading and three records per sheet

  ZamrelMonitorTable seven = monitor_table(7);
  ASSERT_EQ(writer.write_replacing(seven, folder.file("seven.xlsx")).status, Status::written);
  auto sheets = read_xlsx(folder.file("seven.xlsx"));
  ASSERT_EQ(sheets.size(), 3u);
  const json heading = json::parse(R"j(["Time (s)", "Voltage (V)", "Current (mA)"])j");
  std::vector<double> times;
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_EQ(sheets[s].name, "Sheet" + std::to_string(s + 1));
    ASSERT_FALSE(sheets[s].rows.empty());
    EXPECT_EQ(sheets[s].rows[0], heading);
    // Seven records split into 3, 3 and 1, and each sheet has a heading of its own, which gives 4,
    // 4 and 2 rows.
    EXPECT_EQ(sheets[s].rows.size(), s < 2 ? 4u : 2u);
    for (std::size_t r = 1; r < sheets[s].rows.size(); ++r) times.push_back(sheets[s].rows[r][0]);
  }
  std::vector<double> expected;
  for (int k = 0; k < 7; ++k) expected.push_back(0.04 * k);
  // Compared without a tolerance: the expected times are computed just as in monitor_table, and a
  // double must come back unchanged.
  EXPECT_EQ(times, expected);

  // Three records fill the sheet exactly, and no second sheet with only a heading may follow.
  ZamrelMonitorTable three = monitor_table(3);
  ASSERT_EQ(writer.write_replacing(three, folder.file("three.xlsx")).status, Status::written);
  sheets = read_xlsx(folder.file("three.xlsx"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows.size(), 4u);
}

TEST(WorkbookWriter, CancelLeavesTheTargetAsItWas) {
  ScratchFolder folder;
  write_bytes(folder.file("old.xlsx"), "the earlier export");
  ZamrelWorkbookWriter writer;
  std::size_t last = 0;
  // Returning false asks the writer to stop. The value is kept on each call, so any call after the
  // one at 8192 would change `last`.
  writer.progress = [&](std::size_t written, std::size_t total) {
    EXPECT_EQ(total, 20000u);
    last = written;
    return written < 8192;
  };
  ZamrelMonitorTable table = monitor_table(20000);
  EXPECT_EQ(writer.write_replacing(table, folder.file("old.xlsx")).status, Status::cancelled);
  EXPECT_EQ(last, 8192u);  // it stopped at the cancel
  EXPECT_EQ(read_bytes(folder.file("old.xlsx")), "the earlier export");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"old.xlsx"});
}

TEST(WorkbookWriter, AWriteThatFailsPartWayKeepsTheOldFile) {
  ScratchFolder folder;
  // The old file is itself larger than the limit set below and is written before it applies. Any
  // write into it in place would change these bytes.
  const std::string old(200000, 'x');
  write_bytes(folder.file("run.xlsx"), old);
  ZamrelMonitorTable table = monitor_table(100000);
  // Declared outside the block, so that the checks run after the limit object is gone.
  ZamrelWriteOutcome outcome;
  {
    FileSizeLimit limit(64 * 1024);
    outcome = ZamrelWorkbookWriter().write_replacing(table, folder.file("run.xlsx"));
  }
  EXPECT_EQ(outcome.status, Status::failed);
  // The text comes from the system's own message for a file over the limit, so the reason has to
  // reach the caller.
  EXPECT_NE(outcome.error.find("too large"), std::string::npos) << outcome.error;
  EXPECT_EQ(read_bytes(folder.file("run.xlsx")), old);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"run.xlsx"});
}

TEST(WorkbookWriter, AFolderThatCannotBeWrittenFailsWithTheReason) {
  ScratchFolder folder;
  ZamrelButtonTable points({1.0}, {2.0});
  ZamrelWriteOutcome outcome;
  {
    // Limited to the block like the size limit above, so the folder is listed only after the lock
    // object is gone.
    UnwritableFolder locked(folder.path());
    outcome = ZamrelWorkbookWriter().write_replacing(points, folder.file("x.xlsx"));
  }
  EXPECT_EQ(outcome.status, Status::failed);
  EXPECT_NE(outcome.error.find("Permission denied"), std::string::npos) << outcome.error;
  EXPECT_TRUE(folder.names().empty());
}

// Through a link the workbook goes where the link points, the link staying
// a link, whether or not a file is there yet; a loop of links is refused.
TEST(WorkbookWriter, ReplacesAnExistingFileAndWritesThroughALink) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
    bool old_file;                                           // "real.xlsx" is there before
    std::string written;                                     // where the workbook lands; empty: refused
  };
  // All cases write to "link.xlsx" and differ in where it leads. A target that starts with "@" is
  // absolute: the folder's path is known only at run time and is put in place of the sign.
  const Case cases[] = {
      {"a link to a file", {{"link.xlsx", "real.xlsx"}}, true, "real.xlsx"},
      {"a link to no file yet", {{"link.xlsx", "real.xlsx"}}, false, "real.xlsx"},
      {"a link into a folder, no file yet", {{"link.xlsx", "sub/real.xlsx"}}, false, "sub/real.xlsx"},
      {"an absolute link to no file yet", {{"link.xlsx", "@/real.xlsx"}}, false, "real.xlsx"},
      {"a link to a link to no file yet", {{"link.xlsx", "middle.xlsx"}, {"middle.xlsx", "real.xlsx"}}, false,
       "real.xlsx"},
      {"a loop", {{"link.xlsx", "middle.xlsx"}, {"middle.xlsx", "link.xlsx"}}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    // Made for every case, used or not, so the list of expected names can start with "sub" each
    // time.
    std::filesystem::create_directory(folder.path() / "sub");
    if (c.old_file) write_bytes(folder.file("real.xlsx"), "old");
    // Gathers what the folder should hold in the end. It is sorted before each comparison, since
    // the names are compared in order.
    std::vector<std::string> before = {"sub"};
    for (const auto& [name, target] : c.links) {
      std::string to = target;
      if (to[0] == '@') to.replace(0, 1, folder.path().string());
      std::filesystem::create_symlink(to, folder.file(name));
      before.push_back(name);
    }
    ZamrelButtonTable points({1.5}, {2.5});
    const ZamrelWriteOutcome outcome = ZamrelWorkbookWriter().write_replacing(points, folder.file("link.xlsx"));
    // is_symlink looks at the link itself and not at its target, so it would notice a workbook
    // that had been moved over the link.
    for (const auto& link : c.links) EXPECT_TRUE(std::filesystem::is_symlink(folder.file(link.first))) << link.first;
    // For the loop there is no file to read. The links must all be there still and nothing else
    // may have been added.
    if (c.written.empty()) {
      EXPECT_EQ(outcome.status, Status::failed);
      EXPECT_NE(outcome.error.find("Too many levels of symbolic links"), std::string::npos) << outcome.error;
      std::sort(before.begin(), before.end());
      EXPECT_EQ(folder.names(), before);
      continue;
    }
    ASSERT_EQ(outcome.status, Status::written) << outcome.error;
    EXPECT_EQ(read_xlsx(folder.file(c.written))[0].rows[1], json::parse("[1.5, 2.5]"));
    // Only a workbook in the top folder adds a name to this listing. One that lands in "sub" is
    // checked by the listing below.
    if (c.written == "real.xlsx") before.push_back("real.xlsx");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(folder.names(), before);
    std::vector<std::string> in_sub;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "sub")) {
      in_sub.push_back(entry.path().filename());
    }
    // "sub" holds the workbook or nothing, so a temporary file left next to the link's target
    // would show here as well.
    EXPECT_EQ(in_sub, c.written == "sub/real.xlsx" ? std::vector<std::string>{"real.xlsx"} : std::vector<std::string>{});
  }
}

}  // namespace
