// Journals on disk as they may really be: huge, cut short, or not files at
// all (a FIFO, a link to a device), read by the recorder program, by the
// look at the runs folder and by the stream under both.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recorder/zamrel_journal_folder.h"
#include "recorder/zamrel_journal_reader.h"
#include "recorder/zamrel_journal_stream.h"
#include "recorder/zamrel_record_options.h"
#include "support/child_process.h"
#include "support/journal_writer.h"
#include "runfile/zamrel_run_blocks.h"
#include "support/poll_until.h"
#include "support/xlsx_reader.h"
#include "support/run_file_writer.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The shapes of "not a regular file" that a journal's path may have.
struct OddFile {
  const char* name;
  std::function<void(const std::string&)> make;
  const char* kind;
};

const std::vector<OddFile>& odd_files() {
  static const std::vector<OddFile> files = {
      {"a FIFO nobody writes", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a FIFO"},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "a character device"},
      {"a link to /dev/full", [](const std::string& p) { fs::create_symlink("/dev/full", p); }, "a character device"},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, "a folder"},
  };
  return files;
}

// The records of `text` as the stream gives them, each joined with '|'.
std::vector<std::string> records_of(ZamrelJournalStream& stream, std::uint64_t* skipped = nullptr) {
  std::vector<std::string> out, fields;
  while (stream.next(fields) == ZamrelJournalStream::Next::record) {
    std::string joined;
    for (const std::string& f : fields) joined += (joined.empty() ? "" : "|") + f;
    out.push_back(joined);
  }
  if (skipped) *skipped = stream.skipped_lines();
  return out;
}

// Lines across the buffer's edges, a line too long to be one of a journal
// (dropped whole, the lines after it kept), a quoted line feed's neighbour,
// CRLF endings and an unfinished last line, from a real file.
TEST(JournalStream, GivesEveryCompleteLineOnceWhateverTheBufferHolds) {
  ScratchFolder folder;
  // Two long lines that end three bytes before the buffer's first fill does.
  const std::string first(ZamrelJournalStream::kMaxLine - 1, 'a');
  const std::string second(ZamrelJournalStream::kBufferSize - ZamrelJournalStream::kMaxLine - 4, 'a');
  const std::string too_long(ZamrelJournalStream::kMaxLine + 1, 'x');
  const std::string longest(ZamrelJournalStream::kMaxLine, 'y');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> records;
    std::uint64_t skipped;
  };
  const Case cases[] = {
      {"a line across the buffer's edge", first + "\n" + second + "\nb,c,d\ne\n", {first, second, "b|c|d", "e"}, 0},
      {"a line longer than any of a journal", "a\n" + too_long + "\nb,1\n", {"a", "b|1"}, 1},
      {"two of them, one reaching past the buffer", too_long + too_long + "\n" + too_long + "\nc\n", {"c"}, 2},
      {"the longest line a journal may have", longest + "\nz\n", {longest, "z"}, 0},
      {"CRLF and quoted commas", "a,\"b,c\"\r\nd\r\n", {"a|b,c", "d"}, 0},
      {"an unfinished last line", "a\nb,2", {"a"}, 1},
      {"an unfinished last line that is too long", "a\n" + too_long, {"a"}, 1},
      {"nothing", "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("j.csv");
    write_bytes(path, c.text);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ZamrelJournalStream from_file(fd);
    std::uint64_t skipped = 0;
    EXPECT_EQ(records_of(from_file, &skipped), c.records);
    EXPECT_EQ(skipped, c.skipped);
    ::close(fd);
    ZamrelJournalStream from_text(c.text);
    EXPECT_EQ(records_of(from_text, &skipped), c.records);
    EXPECT_EQ(skipped, c.skipped);
  }
}

// The process's peak resident memory since the last reset, in KiB, through
// the kernel's own high-water mark.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
long peak_memory_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
long resident_memory_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class JournalFiles : public ::testing::Test {
 protected:
  // Runs zamrel-record with the runs folder in the test's folder.
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args) {
    return std::make_unique<ChildProcess>(
        ZAMREL_RECORD_PROGRAM, args,
        std::map<std::string, std::string>{{"ZAMREL_SYSTEM_PORTS", "0"}, {"APPDATA", folder.path().string()}},
        folder.file("out.txt"), folder.file("err.txt"));
  }
  std::string err() const { return read_bytes(folder.file("err.txt")); }

  ScratchFolder folder;
};

// What is no regular file is refused at once with exit status 5, before any
// read: a FIFO nobody writes to is not waited for, a device that never ends
// is not read at all, and nothing is written.
TEST_F(JournalFiles, TheRecorderRefusesWhatIsNoRegularFileWithFive) {
  for (const OddFile& odd : odd_files()) {
    SCOPED_TRACE(odd.name);
    const std::string journal = folder.file("journal.csv");
    odd.make(journal);
    const std::string workbook = folder.file("run.xlsx");
    auto recorder = start({"--from-journal", journal, "--out", workbook});
    ASSERT_EQ(recorder->wait(60), kExitUnreadableJournal) << err();
    EXPECT_EQ(err(), "zamrel-record: " + journal + " is not a regular file (" + odd.kind +
                         "); a journal is read from a regular file only\n");
    EXPECT_FALSE(fs::exists(workbook));
    fs::remove(journal);
  }
}

// The stream's reads of the journal, as the kernel counts them: the file
// position of the child's descriptor that is open on `path`.
std::optional<long long> read_position(pid_t pid, const std::string& path) {
  std::error_code ec;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    std::error_code link_error;
    if (fs::read_symlink(entry.path(), link_error) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("pos:", 0) == 0) return std::stoll(line.substr(4));
    }
  }
  return std::nullopt;
}

// The child's state as the kernel shows it: 'T' held still, 'Z' ended and
// not yet waited for, '?' when it cannot be read.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t after_name = text.rfind(") ");
  return after_name != std::string::npos && after_name + 2 < text.size() ? text[after_name + 2] : '?';
}

// SIGINT or SIGTERM that comes while the journal is still being read ends
// the program by that signal, with a line saying so and no output file.
// The program is held still part-way through the file when the signal is
// sent, so that the signal surely comes while it reads.
TEST_F(JournalFiles, SigintOrSigtermWhileReadingEndsTheRecorder) {
  const std::string journal = fs::canonical(folder.path()).string() + "/large.csv";
  const std::uint64_t size = write_journal_file(journal, 400000);
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    const std::string workbook = folder.file("run.xlsx"), csv = folder.file("run.csv");
    bool signalled_while_reading = false;
    // A machine fast enough to read the whole file before it is held still
    // gives another try; no outcome is taken from it.
    for (int attempt = 0; attempt < 5 && !signalled_while_reading; ++attempt) {
      auto recorder = start({"--from-journal", journal, "--out", workbook, "--csv", csv});
      const bool reading = poll_until(
          [&] {
            const std::optional<long long> at = read_position(recorder->pid(), journal);
            return at && *at > 0;
          },
          60);
      if (!reading) {
        ADD_FAILURE() << "the recorder was not seen reading the journal; " << err();
        return;
      }
      recorder->signal(SIGSTOP);
      ASSERT_TRUE(poll_until(
          [&] { return process_state(recorder->pid()) == 'T' || process_state(recorder->pid()) == 'Z'; }, 60));
      const std::optional<long long> at = read_position(recorder->pid(), journal);
      if (process_state(recorder->pid()) == 'T' && at && static_cast<std::uint64_t>(*at) < size) {
        signalled_while_reading = true;
        recorder->signal(signal);
      }
      recorder->signal(SIGCONT);
      const int status = recorder->wait(60);
      if (!signalled_while_reading) {
        fs::remove(workbook);
        fs::remove(csv);
        continue;
      }
      EXPECT_EQ(status, 128 + signal) << err();
      EXPECT_EQ(err(), std::string("zamrel-record: stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                           " while reading the journal; nothing was written\n");
      EXPECT_FALSE(fs::exists(workbook));
      EXPECT_FALSE(fs::exists(csv));
    }
    EXPECT_TRUE(signalled_while_reading) << "each of 5 tries had read the whole " << size << " bytes when held";
  }
}

// Two journals of the same samples, one with a board whose UUID is a few
// hundred characters long: its file is many times the size of the other's.
// The recorder's peak memory follows the samples it keeps, which are the
// same, not the size of the file.
TEST_F(JournalFiles, TheRecordersMemoryFollowsTheSamplesNotTheFileSize) {
  const std::uint64_t pairs = 80000;
  const std::string small = folder.file("small.csv"), large = folder.file("large.csv");
  const std::uint64_t small_size = write_journal_file(small, pairs);
  const std::uint64_t large_size = write_journal_file(large, pairs, std::string(400, 'U'));
  ASSERT_GT(large_size, 6 * small_size);
  std::map<std::string, long> peak_kb;
  for (const std::string& journal : {small, large}) {
    auto recorder = start({"--from-journal", journal, "--csv", folder.file("run.csv")});
    ASSERT_EQ(recorder->wait(120), 0) << err();
    EXPECT_NE(err().find(std::to_string(2 * pairs) + " samples"), std::string::npos) << err();
    peak_kb[journal] = recorder->peak_memory_kb();
  }
  // A reader that held the file would take all of the difference in size more.
  const long grown_kb = peak_kb[large] - peak_kb[small];
  EXPECT_LT(grown_kb, static_cast<long>((large_size - small_size) / 1024 / 4))
      << "peak " << peak_kb[small] << " KiB for " << small_size << " bytes, " << peak_kb[large] << " KiB for "
      << large_size << " bytes";
}

// Every entry of the runs folder that is no regular file is named once and
// skipped without being opened: the look ends, and still names the real
// journal of an unclean run beside them.
TEST_F(JournalFiles, TheRunsFolderLookSkipsWhatIsNoRegularFileWithALine) {
  const std::string crashed = folder.file("20261221_090000.csv");
  write_journal_file(crashed, 3);
  std::vector<std::string> expected = {
      "[WARNING] The run started 2026-12-21T09:00:00.000+02:00 did not end cleanly; its journal " + crashed +
      " holds 6 samples. Its workbook: " + journal_export_command(crashed)};
  char name = 'a';
  for (const OddFile& odd : odd_files()) {
    const std::string path = folder.file(std::string(1, name++) + ".csv");
    odd.make(path);
    expected.push_back("[WARNING] Skipped in the runs folder: " + path + " is not a regular file (" + odd.kind + ")");
  }
  EXPECT_EQ(check_journal_folder(folder.path().string()), expected);
  // A FIFO in the place of the list of journals named is neither read nor
  // written: the journal is named again, and again.
  fs::remove(folder.path() / ".reported");
  ASSERT_EQ(::mkfifo((folder.path() / ".reported").c_str(), 0600), 0);
  expected.insert(expected.begin(), "[WARNING] Skipped in the runs folder: " + folder.file(".reported") +
                                        " is not a regular file (a FIFO)");
  EXPECT_EQ(check_journal_folder(folder.path().string()), expected);
  EXPECT_EQ(check_journal_folder(folder.path().string()), expected);
}

// An unclean journal of tens of MB is counted, not kept: the look's memory
// stays within a few of its buffers whatever the size of the journal.
TEST_F(JournalFiles, TheRunsFolderLookReadsAJournalAsAStream) {
  const std::string crashed = folder.file("20261221_090000.csv");
  const std::uint64_t pairs = 500000;
  const std::uint64_t size = write_journal_file(crashed, pairs);
  ASSERT_GT(size, 40u << 20);
  reset_peak_memory();
  const long before_kb = resident_memory_kb();
  const std::vector<std::string> lines = check_journal_folder(folder.path().string());
  const long peak_kb = peak_memory_kb();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" holds " + std::to_string(2 * pairs) + " samples."), std::string::npos) << lines[0];
  // The journal's samples alone would take 16 MB; the file, 40 MB and more.
  EXPECT_LT(peak_kb - before_kb, 8 * 1024) << "from " << before_kb << " KiB to a peak of " << peak_kb << " KiB";
}

// A look stopped part-way through a journal (the window is closing) ends
// there, says nothing and marks nothing, so that the next start names it.
TEST_F(JournalFiles, AStoppedRunsFolderLookEndsAndMarksNothing) {
  const std::string crashed = folder.file("20261221_090000.csv");
  write_journal_file(crashed, 20000);
  ASSERT_GT(fs::file_size(crashed), 4 * ZamrelJournalStream::kBufferSize);
  int asked = 0;
  EXPECT_EQ(check_journal_folder(folder.path().string(), kJournalFolderSizeLimit, [&] { return ++asked > 2; }),
            std::vector<std::string>{});
  EXPECT_EQ(asked, 3);  // stopped at its third read of the file, not after it
  EXPECT_FALSE(fs::exists(folder.path() / ".reported"));
  EXPECT_EQ(check_journal_folder(folder.path().string()).size(), 1u);
}

// The parts of a workbook (it is a zip file) and their bytes, hashed, but
// for docProps/core.xml, which holds the time the workbook was made.
std::string workbook_parts(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile, hashlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "for n in sorted(z.namelist()):\n"
      "    if n != 'docProps/core.xml': print(n, hashlib.sha256(z.read(n)).hexdigest())\" '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) ::pclose(pipe);
  return out;
}

// The CSV and the workbook's table that --from-journal makes of a run file
// are those it makes of a journal of version 1 with the same samples, byte
// for byte; their "Run" sheets differ only in what a journal of version 1
// does not say.
TEST_F(JournalFiles, ARunFileMakesTheCsvAndWorkbookOfItsVersionOneJournal) {
  const std::string v1 = folder.file("run.csv"), v2 = folder.file("run.zrun");
  write_journal_file(v1, 3000, "B7E2", true);
  write_run_file(v2, 3000, "B7E2", true);
  for (const std::string& journal : {v1, v2}) {
    auto recorder = start({"--from-journal", journal, "--out", journal + ".xlsx", "--csv", journal + ".out.csv"});
    ASSERT_EQ(recorder->wait(60), 0) << err();
    EXPECT_NE(err().find("6000 samples"), std::string::npos) << err();
  }
  const std::string csv = read_bytes(v2 + ".out.csv");
  EXPECT_EQ(csv.substr(0, 27), "Sensor,Time (s),Value,Unit\n");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6001);
  EXPECT_EQ(csv, read_bytes(v1 + ".out.csv"));
  // The Run sheet is the last part: sheet2.
  const auto without_run = [](std::string parts) {
    const std::size_t run = parts.find("xl/worksheets/sheet2.xml ");
    return run == std::string::npos ? parts : parts.substr(0, run);
  };
  const std::string parts = workbook_parts(v2 + ".xlsx");
  EXPECT_NE(parts.find("xl/worksheets/sheet1.xml "), std::string::npos) << parts;
  EXPECT_NE(parts.find("xl/worksheets/sheet2.xml "), std::string::npos) << parts;
  EXPECT_EQ(without_run(parts), without_run(workbook_parts(v1 + ".xlsx")));
  const std::vector<ReadSheet> run_file = read_xlsx(v2 + ".xlsx"), journal = read_xlsx(v1 + ".xlsx");
  ASSERT_EQ(run_file.size(), 2u);
  ASSERT_EQ(journal.size(), 2u);
  ASSERT_EQ(run_file[1].name, "Run");
  const nlohmann::json& facts = run_file[1].rows;
  const nlohmann::json& v1_facts = journal[1].rows;
  ASSERT_EQ(facts.size(), v1_facts.size());
  for (std::size_t r = 0; r < facts.size(); ++r) {
    if (r == 1 || r == 2) continue;  // Program and Version, which version 1 leaves out
    EXPECT_EQ(facts[r], v1_facts[r]) << r;
  }
  EXPECT_EQ(v1_facts[1][0], "Program");
  EXPECT_TRUE(v1_facts[1][1].is_null()) << v1_facts[1];
}

// An unclean run file is counted from its block headers: a sample block
// damaged far from the end, which a read of the samples stops at, does not
// change the count; the blocks of its last MiBs are checked in full.
TEST_F(JournalFiles, TheRunsFolderLookCountsARunFileByItsBlockHeaders) {
  const std::string crashed = folder.file("20261221_090000.zrun");
  const std::uint64_t pairs = 400000;
  write_run_file(crashed, pairs, "B7E2", false, 2);
  ASSERT_GT(fs::file_size(crashed), 3 * ZamrelRunBlocks::kVerifiedTail);
  // A samples block a MiB into the file gets a changed byte in its payload.
  const std::string head = read_bytes(crashed).substr(0, 2 << 20);
  ZamrelRunBlocks blocks(head);
  ZamrelRunRecord record;
  while (blocks.position() < (1u << 20) && blocks.next(record, true) == ZamrelRunBlocks::Next::record) {
  }
  const std::uint64_t damaged = blocks.position();
  {
    std::fstream file(crashed, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(damaged + 16 + 40));
    file.put('\x7f');
  }
  const std::vector<std::string> lines = check_journal_folder(folder.path().string());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" holds " + std::to_string(2 * pairs) + " samples."), std::string::npos) << lines[0];
  const ZamrelJournal read = read_journal(crashed);
  ASSERT_TRUE(read.cut);
  EXPECT_EQ(read.cut->offset, damaged);
  EXPECT_EQ(read.cut->reason, "damaged");
  EXPECT_LT(read.samples, 2 * pairs);
  // The same change within the last MiBs is caught by the count too.
  {
    std::fstream file(crashed, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(fs::file_size(crashed) - 1000));
    file.put('\x7f');
  }
  fs::remove(folder.path() / ".reported");
  const std::vector<std::string> again = check_journal_folder(folder.path().string());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].find(" holds " + std::to_string(2 * pairs) + " samples."), std::string::npos) << again[0];
}

// What this process has read from files so far (the kernel's count).
std::uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// An unclean run file of version 3 is counted from its extents' commits,
// not its samples: the count reads a small part of the file, and a changed
// sample far from the end, which opening the run stops at, does not change
// it; in the extents of the last MiBs, the samples are checked too.
TEST_F(JournalFiles, TheRunsFolderLookCountsAnExtentRunByItsCommits) {
  const std::string crashed = folder.file("20261221_090000.zrun");
  const std::uint64_t pairs = 1000000;  // fifteen full extents of each sensor, and a sixteenth begun
  write_run_file(crashed, pairs);
  const std::uint64_t size = fs::file_size(crashed);
  // A time in the first extent gets a changed bit: its room is the file's first page-aligned 512 KiB.
  {
    std::fstream file(crashed, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(4096 + 8 * 100);
    const char byte = static_cast<char>(file.get());
    file.seekp(4096 + 8 * 100);
    file.put(static_cast<char>(byte ^ 0x01));
  }
  const std::uint64_t before = bytes_read();
  const std::vector<std::string> lines = check_journal_folder(folder.path().string());
  const std::uint64_t read = bytes_read() - before;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" holds " + std::to_string(2 * pairs) + " samples."), std::string::npos) << lines[0];
  std::printf("the count read %llu of the file's %llu bytes\n", static_cast<unsigned long long>(read),
              static_cast<unsigned long long>(size));
  // The last MiBs, checked in full, and the extents being filled: whatever the file's size.
  EXPECT_LT(read, ZamrelRunBlocks::kVerifiedTail + (3u << 20));
  EXPECT_GT(size, 4 * read);
  const ZamrelJournal opened = read_journal(crashed);
  ASSERT_TRUE(opened.cut);
  EXPECT_EQ(opened.cut->reason, "damaged");
  EXPECT_LT(opened.samples, 2 * pairs);
  // The same change in the last extent is caught by the count too.
  {
    std::fstream file(crashed, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size - 8));
    file.put('\x7f');
  }
  fs::remove(folder.path() / ".reported");
  const std::vector<std::string> again = check_journal_folder(folder.path().string());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].find(" holds " + std::to_string(2 * pairs) + " samples."), std::string::npos) << again[0];
}

}  // namespace
