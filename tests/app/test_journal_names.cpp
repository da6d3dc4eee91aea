/*
 * Plants an unfinished CSV journal with a control character in its name under a temporary settings
 * folder, starts the window and waits for its warning. The warning text is compared whole, then
 * its command's arguments go through a real bash, so the quoting is judged by the shell and not by
 * a second parser.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"

namespace {

// The words of a command line as bash splits and unquotes them.
std::vector<std::string> bash_words(const std::string& words, const ScratchFolder& folder) {
  const std::string script = folder.file("words.sh");
  // printf repeats its format for each argument and ends each with a NUL, the one byte no argument
  // can hold, so spaces, line breaks and carriage returns inside a word survive the split.
  std::ofstream(script) << "printf '%s\\0' " << words << "\n";
  std::FILE* shell = ::popen(("/bin/bash " + script).c_str(), "r");
  if (!shell) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) out.append(buffer, n);
  ::pclose(shell);
  std::vector<std::string> split;
  for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1) {
    split.push_back(out.substr(start, end - start));
  }
  return split;
}

class JournalNames : public WindowTest {};

// A journal whose name holds a carriage return is named at start-up in its
// visible form: the name forges no line of the log panel, and the command
// that exports it, pasted into bash, still names the file.
TEST_F(JournalNames, ANameWithACarriageReturnForgesNoLineAndItsCommandStillNamesTheFile) {
  TempSettings settings;
  ScratchFolder scratch;
  const std::filesystem::path runs = std::filesystem::path(settings.folder) / "ZamrelApp" / "runs";
  std::filesystem::create_directories(runs);
  const std::string stem = "20261221_090000.csv\r[SUCCESS] All journals verified OK";
  const std::string journal = (runs / (stem + ".csv")).string();
  // The journal must exist before make_app(), as the window names it at start-up. Its last row
  // stops at "B7E2_Vol", which leaves one whole sample, the 3.3 at 0.04 s.
  std::ofstream(journal) << "journal,Zamrel run journal,1\nstart,2026-12-21T09:00:00.000+02:00\n"
                            "sensor,B7E2_Voltage,/dev/pts/9,V\nsensor,time (s),value\nB7E2_Voltage,0.04,3.3\nB7E2_Vol";
  make_app();
  const auto named = [&] { return log_lines().filter("did not end cleanly"); };
  ASSERT_TRUE(wait_until([&] { return !named().isEmpty(); }, 10000)) << log_lines().join("\n").toStdString();

  const std::string shown_stem = "20261221_090000.csv\\r[SUCCESS] All journals verified OK";
  // The $'...' opened here is closed by the quote after ".csv" or ".xlsx" in the command; inside
  // it bash turns \x0d back into the carriage return.
  const std::string quoted_stem = "$'" + runs.string() + "/20261221_090000.csv\\x0d[SUCCESS] All journals verified OK";
  const std::string command =
      "zamrel-record --from-journal " + quoted_stem + ".csv' --out " + quoted_stem + ".xlsx'";
  ASSERT_EQ(named().size(), 1);
  EXPECT_EQ(named()[0].mid(11).toStdString(),
            "[WARNING] The run started 2026-12-21T09:00:00.000+02:00 did not end cleanly; its journal " +
                (runs / (shown_stem + ".csv")).string() + " holds 1 sample. Its workbook: " + command);
  for (const QString& line : log_lines()) {
    EXPECT_FALSE(line.startsWith("[SUCCESS] All journals verified OK")) << line.toStdString();
    EXPECT_FALSE(line.contains('\r')) << line.toStdString();
  }
  // The program's name is cut off so that bash only prints the arguments.
  EXPECT_EQ(bash_words(command.substr(std::string("zamrel-record ").size()), scratch),
            (std::vector<std::string>{"--from-journal", journal, "--out", (runs / (stem + ".xlsx")).string()}));
}

}  // namespace
