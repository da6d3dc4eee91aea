#include "texts/zamrel_regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string reason_of(const std::string& path, int error) { return path + ": " + std::strerror(error); }

ZamrelRegularFile::Status status_of_error(int error) {
  return error == ENOENT ? ZamrelRegularFile::Status::missing : ZamrelRegularFile::Status::unreadable;
}

}  // namespace

const char* ZamrelRegularFile::kind_of(unsigned mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

ZamrelRegularFile::ZamrelRegularFile(const std::string& path) : path_(path) {
  // The status first: a device is never opened, since opening some (a
  // serial port among them) already does something to what is behind it.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    const int error = errno;
    refuse(status_of_error(error), reason_of(path, error));
    return;
  }
  if (!S_ISREG(before.st_mode)) {
    refuse(Status::not_regular, path + " is not a regular file (" + kind_of(before.st_mode) + ")");
    return;
  }
  // Not blocking: a FIFO swapped in since the stat would otherwise wait here
  // for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    refuse(status_of_error(error), reason_of(path, error));
    return;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    refuse(Status::unreadable, reason_of(path, error));
    return;
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    refuse(Status::not_regular, path + " is not a regular file (" + kind_of(opened.st_mode) + ")");
    return;
  }
  // A regular file's reads wait only for the disk; from here on the
  // descriptor behaves as any other.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  status_ = Status::opened;
  size_ = static_cast<std::uint64_t>(opened.st_size);
}

ZamrelRegularFile::~ZamrelRegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

ZamrelRegularFile::ZamrelRegularFile(ZamrelRegularFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      status_(other.status_),
      size_(other.size_),
      error_(std::move(other.error_)) {
  other.fd_ = -1;
  other.status_ = Status::unreadable;
}

void ZamrelRegularFile::refuse(Status status, const std::string& reason) {
  status_ = status;
  error_ = reason;
}

std::optional<std::string> ZamrelRegularFile::read_all(std::size_t max_bytes) {
  if (fd_ < 0) return std::nullopt;
  std::string text;
  // The size is only a hint: a file may grow, or say 0 and hold more.
  text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size_, max_bytes)) + 1);
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = reason_of(path_, errno);
      return std::nullopt;
    }
    if (n == 0) return text;
    if (static_cast<std::size_t>(n) > max_bytes - text.size()) {
      error_ = path_ + " holds more than " + std::to_string(max_bytes) + " bytes";
      return std::nullopt;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
}
