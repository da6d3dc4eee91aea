#include "texts/zamrel_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "texts/zamrel_json_depth.h"
#include "texts/zamrel_regular_file.h"
#include "texts/zamrel_texts.h"

namespace fs = std::filesystem;

namespace {

// Far more than any settings file of this program; a larger one is not read.
constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;

Settings default_settings() { return Settings{{"language", "en"}}; }

fs::path home_folder() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};  // neither: the current working folder
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    // A signal may interrupt the call before any byte is written; a short write just advances
    // `sent`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string get_settings_path() {
  const char* appdata = std::getenv("APPDATA");
  const fs::path folder = (appdata ? fs::path(appdata) : home_folder()) / "ZamrelApp";
  // A folder that can't be created is not reported here; a later save then fails at mkstemp with
  // the reason.
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return (folder / "settings.json").string();
}

Settings load_settings(std::string& problem) {
  ZamrelRegularFile file(get_settings_path());
  if (!file.is_open()) {
    // Something there that is no file to read is worth a line; a missing or
    // unreadable file is the first start or the user's own choice.
    if (file.status() == ZamrelRegularFile::Status::not_regular) problem = file.error();
    return default_settings();
  }
  const std::optional<std::string> text = file.read_all(kMaxSettingsBytes);
  if (!text) {
    problem = file.error();
    return default_settings();
  }
  // A file nested too deeply for this program counts as unreadable.
  bool too_deep = false;
  Settings parsed = Settings::parse(*text, json_depth_limit(too_deep), false);
  if (too_deep || parsed.is_discarded() || !parsed.is_object()) return default_settings();
  return parsed;
}

Settings load_settings() {
  std::string problem;
  Settings settings = load_settings(problem);
  // Several parts of the window read the settings as they start: the user
  // hears of one problem once, not once a reader.
  static std::mutex said_mutex;
  static std::string said;
  std::lock_guard<std::mutex> lock(said_mutex);
  if (!problem.empty() && problem != said) {
    std::fprintf(stderr, "zamrel: the settings were not read, the defaults hold: %s\n", problem.c_str());
  }
  said = problem;
  return settings;
}

bool save_settings(const Settings& settings, std::string* error) {
  std::string reason;
  try {
    std::string path = get_settings_path();
    std::error_code ec;
    // Written where a link points, so that the link stays a link.
    if (fs::is_symlink(path, ec)) {
      const fs::path resolved = fs::weakly_canonical(path, ec);
      if (!ec) path = resolved.string();
    }
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    // Rename needs write permission on the folder only, so it would replace a read-only file or a
    // device; both are refused first.
    if (exists && !S_ISREG(old.st_mode)) {
      reason = path + ": not a regular file";
    } else if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      reason = path + ": " + std::strerror(errno);
    } else {
      // Text that is not valid UTF-8 makes dump throw, before a temporary file exists.
      const std::string text = settings.dump(2, ' ', true);
      // A temporary file beside the real one, renamed over it once complete,
      // so that a failed write never leaves a truncated settings file.
      std::string temp = path + ".XXXXXX";
      // mkstemp creates the file with mode 0600, hence the fchmod after it.
      const int fd = ::mkstemp(temp.data());
      if (fd < 0) {
        reason = fs::path(path).parent_path().string() + ": " + std::strerror(errno);
      } else {
        ::fchmod(fd, exists ? (old.st_mode & 07777) : 0644);
        // Synced before the rename, so the name never moves to data still unwritten.
        const bool written = write_all(fd, text) && ::fsync(fd) == 0;
        // Saved because close may overwrite errno.
        const int write_error = errno;
        if (::close(fd) != 0 || !written) {
          reason = path + ": " + std::strerror(written ? errno : write_error);
        } else if (std::rename(temp.c_str(), path.c_str()) != 0) {
          reason = path + ": " + std::strerror(errno);
        }
        if (!reason.empty()) ::unlink(temp.c_str());
      }
    }
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty()) return true;
  if (error) *error = reason;
  return false;
}

void load_startup_language() {
  const Settings settings = load_settings();
  const auto member = settings.find("language");
  // A missing or non-string language leaves the current one in place.
  if (member != settings.end() && member->is_string()) set_language(member->get<std::string>());
}
