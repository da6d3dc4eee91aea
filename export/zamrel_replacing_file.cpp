#include "export/zamrel_replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

std::string describe(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

}  // namespace

ZamrelReplacingFile::ZamrelReplacingFile(std::string target) : target_(std::move(target)) {
  std::error_code ec;
  if (fs::is_symlink(target_, ec)) {
    fs::path resolved = fs::weakly_canonical(target_, ec);
    if (!ec) target_ = resolved.string();
  }
}

ZamrelReplacingFile::~ZamrelReplacingFile() { discard(); }

bool ZamrelReplacingFile::create(std::string& error) {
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
