#include "recorder/zamrel_journal_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "recorder/zamrel_journal_reader.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportedList = ".reported";

// True when another open file description holds the journal's lock: its
// writer is alive.
bool being_written(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

// A journal whose last complete line is its end line needs no full read.
bool ends_cleanly(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  const std::streamoff tail = std::min<std::streamoff>(size, 256);
  std::string text(static_cast<std::size_t>(tail), '\0');
  in.seekg(size - tail);
  in.read(text.data(), tail);
  if (!in || text.back() != '\n') return false;
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return text.compare(start == std::string::npos ? 0 : start + 1, 4, "end,") == 0;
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

std::vector<std::string> check_journal_folder(const std::string& folder, std::uint64_t size_limit) {
  std::vector<std::string> lines;
  std::error_code ec;
  std::vector<fs::path> journals;
  std::uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec) || entry.path().extension() != ".csv") continue;
    journals.push_back(entry.path());
    total += entry.file_size(ec);
  }
  std::sort(journals.begin(), journals.end());

  const fs::path list = fs::path(folder) / kReportedList;
  std::set<std::string> reported;
  {
    std::ifstream in(list);
    for (std::string name; std::getline(in, name);) reported.insert(name);
  }
  std::ofstream append;
  for (const fs::path& path : journals) {
    const std::string name = path.filename().string();
    if (reported.count(name) || ends_cleanly(path.string()) || being_written(path.string())) continue;
    try {
      const ZamrelJournal journal = read_journal(path.string());
      if (journal.ended_cleanly) continue;
      // The start comes from the file: it is shown, never taken for text of ours.
      lines.push_back("[WARNING] The run started " + visible_text(journal.start) + " did not end cleanly; its journal " +
                      visible_text(path.string()) + " holds " + std::to_string(journal.samples) +
                      (journal.samples == 1 ? " sample" : " samples") + ". Its workbook: " + journal_export_command(path.string()));
    } catch (const std::exception&) {
      continue;  // not a journal of ours: nothing to say about it
    }
    if (!append.is_open()) append.open(list, std::ios::app);
    append << name << '\n';
  }
  if (total > size_limit) {
    lines.push_back("[WARNING] The run journals take " + size_text(total) + " in " + visible_text(folder) +
                    "; nothing is deleted automatically, remove those you no longer need");
  }
  return lines;
}
