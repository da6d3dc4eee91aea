#include "recorder/zamrel_journal_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "recorder/zamrel_run_file_reader.h"
#include "runfile/zamrel_run_file_format.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_regular_file.h"
#include "texts/zamrel_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportedList = ".reported";
// Names of tens of thousands of journals; a longer list is not read.
constexpr std::size_t kMaxReportedList = std::size_t{4} << 20;

// True when another open file description holds the journal's lock: its
// writer is alive. `fd` is an open file description of this scan's own.
bool being_written(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return true;
  ::flock(fd, LOCK_UN);
  return false;
}

// Adds the names to the list, a regular file only: opening a FIFO to write
// would wait for a reader.
void append_names(const std::string& list, const std::vector<std::string>& names) {
  const int fd = ::open(list.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::string text;
    for (const std::string& name : names) text += name + '\n';
    // What cannot be written only means the journal is named again next time.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
  }
  ::close(fd);
}

// The length of the UTF-8 sequence at `at`, 1 for a byte that starts none.
std::size_t sequence_length(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Quoted for the shell. A name that holds a character the log shows written
// out (a carriage return, an escape, a direction override) is quoted as
// $'...' with those characters as \x escapes: the line shows no such
// character and still names the file exactly when pasted into bash.
std::string shell_quoted(const std::string& text) {
  const bool plain = visible_text(text) == text;
  std::string out = plain ? "'" : "$'";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_length(text, at);
    const std::string piece = text.substr(at, length);
    at += length;
    if (piece == "'") {
      out += plain ? "'\\''" : "\\'";
    } else if (!plain && piece == "\\") {
      out += "\\\\";
    } else if (!plain && visible_text(piece) != piece) {
      for (unsigned char byte : piece) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        out += escape;
      }
    } else {
      out += piece;
    }
  }
  return out + "'";
}

std::string size_text(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
  return text;
}

}  // namespace

std::string runs_folder() { return (fs::path(get_settings_path()).parent_path() / "runs").string(); }

std::string journal_export_command(const std::string& journal_path) {
  const fs::path path(journal_path);
  const std::string workbook = (path.parent_path() / path.stem()).string() + ".xlsx";
  return "zamrel-record --from-journal " + shell_quoted(journal_path) + " --out " + shell_quoted(workbook);
}

std::vector<std::string> check_journal_folder(const std::string& folder, std::uint64_t size_limit,
                                              const std::function<bool()>& stop) {
  std::vector<std::string> lines;
  std::error_code ec;
  std::vector<fs::path> journals;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const fs::path extension = entry.path().extension();
    if (extension == zamrel_run_file::kExtension || extension == ".csv") journals.push_back(entry.path());
  }
  std::sort(journals.begin(), journals.end());

  const std::string list = (fs::path(folder) / kReportedList).string();
  std::set<std::string> reported;
  {
    ZamrelRegularFile file(list);
    if (file.status() == ZamrelRegularFile::Status::not_regular) {
      lines.push_back("[WARNING] Skipped in the runs folder: " + visible_text(file.error()));
    }
    std::istringstream names(file.read_all(kMaxReportedList).value_or(std::string()));
    for (std::string name; std::getline(names, name);) reported.insert(name);
  }
  std::vector<std::string> named;
  std::uint64_t total = 0;
  for (const fs::path& path : journals) {
    // One open per journal, which every look below goes through: what is
    // looked at is what was found to be a regular file.
    ZamrelRegularFile file(path.string());
    if (file.status() == ZamrelRegularFile::Status::not_regular) {
      lines.push_back("[WARNING] Skipped in the runs folder: " + visible_text(file.error()));
      continue;
    }
    if (!file.is_open()) continue;
    total += file.size();
    const std::string name = path.filename().string();
    if (reported.count(name) || ZamrelRunFileReader::ends_cleanly(file) || being_written(file.fd())) continue;
    std::optional<ZamrelRunSummary> summary;
    try {
      ZamrelRunFileReader reader(std::move(file), path.string(), stop);
      summary = reader.summarize();
    } catch (const std::exception&) {
      if (stop && stop()) return {};
      continue;  // not a journal of ours: nothing to say about it
    }
    // Stopped: nothing is marked as named, so that the next start names them.
    if (!summary) return {};
    if (summary->end) continue;
    // The start comes from the file: it is shown, never taken for text of ours.
    lines.push_back("[WARNING] The run started " + visible_text(summary->start) + " did not end cleanly; its journal " +
                    visible_text(path.string()) + " holds " + std::to_string(summary->samples) +
                    (summary->samples == 1 ? " sample" : " samples") +
                    ". Its workbook: " + journal_export_command(path.string()));
    named.push_back(name);
  }
  if (!named.empty()) append_names(list, named);
  if (total > size_limit) {
    lines.push_back("[WARNING] The run journals take " + size_text(total) + " in " + visible_text(folder) +
                    "; nothing is deleted automatically, remove those you no longer need");
  }
  return lines;
}
