#include "export/zamrel_replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// As many links as the system follows in one path (Linux's MAXSYMLINKS).
constexpr int kMaxLinks = 40;

std::string describe(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Whether `path` may be replaced: absent, or a regular file the user may
// write. `mode` gets an existing file's permission bits.
bool may_replace(const std::string& path, int& mode, std::string& error) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0) {
    if (errno == ENOENT) return true;
    error = describe("Cannot write", path, errno);
    return false;
  }
  if (!S_ISREG(existing.st_mode)) {
    error = "Cannot write " + path + ": not a regular file";
    return false;
  }
  // The user's own rights (root's override too), as writing in place would meet them.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    error = describe("Cannot write", path, errno);
    return false;
  }
  mode = static_cast<int>(existing.st_mode & 07777);
  return true;
}

}  // namespace

ZamrelReplacingFile::ZamrelReplacingFile(std::string target) : target_(std::move(target)) {
  // Link by link, so that a link to a file not made yet leads to where that
  // file is to be, as writing through the link would create it; a chain
  // longer than the system follows is left to fail as the system fails it.
  fs::path path(target_);
  std::error_code ec;
  bool linked = false;
  for (int hops = 0; hops < kMaxLinks && fs::is_symlink(path, ec); ++hops) {
    const fs::path points_to = fs::read_symlink(path, ec);
    if (ec) break;
    path = points_to.is_absolute() ? points_to : path.parent_path() / points_to;
    linked = true;
  }
  if (!linked) return;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  target_ = ec ? path.lexically_normal().string() : resolved.string();
}

ZamrelReplacingFile::~ZamrelReplacingFile() { discard(); }

bool ZamrelReplacingFile::create(std::string& error) {
  if (!may_replace(target_, keep_mode_, error)) return false;
  const fs::path target(target_);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::string name = (folder / ("." + target.filename().string() + "." + suffix + ".part")).string();
    // 0666 and the user's umask, as any new file of the user's would have.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (keep_mode_ >= 0) ::fchmod(fd, static_cast<mode_t>(keep_mode_));
      ::close(fd);
      temp_ = name;
      return true;
    }
    if (errno != EEXIST) {
      error = describe("Cannot create a file in", folder.string(), errno);
      return false;
    }
  }
  error = "Cannot find a free temporary name in " + folder.string();
  return false;
}

bool ZamrelReplacingFile::commit(std::string& error) {
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = describe("Cannot write", temp_, errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  // Once more just before the rename: the target may have changed meanwhile.
  int mode = -1;
  if (!may_replace(target_, mode, error)) return false;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = describe("Cannot replace", target_, errno);
    return false;
  }
  committed_ = true;
  return true;
}

void ZamrelReplacingFile::discard() {
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}
