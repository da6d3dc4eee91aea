#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A file opened for reading only when it is a regular file. Nothing here can
// wait for good or read without end: what is no regular file (a FIFO, a
// device such as /dev/zero, a folder, a socket) is refused from its status
// before it is opened, and the open itself never blocks, so that a FIFO put
// there in the meantime is refused too instead of waiting for a writer.
// Owns its descriptor.
class ZamrelRegularFile {
 public:
  enum class Status { opened, missing, not_regular, unreadable };

  explicit ZamrelRegularFile(const std::string& path);
  ~ZamrelRegularFile();
  ZamrelRegularFile(ZamrelRegularFile&& other) noexcept;
  ZamrelRegularFile& operator=(ZamrelRegularFile&&) = delete;
  ZamrelRegularFile(const ZamrelRegularFile&) = delete;
  ZamrelRegularFile& operator=(const ZamrelRegularFile&) = delete;

  Status status() const { return status_; }
  bool is_open() const { return status_ == Status::opened; }
  // A blocking descriptor for reading; -1 unless opened.
  int fd() const { return fd_; }
  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  // Why it is not open, for a person: "PATH is not a regular file (a FIFO)",
  // "PATH: Permission denied"; empty when open.
  const std::string& error() const { return error_; }

  // The whole file from the start, when it holds at most `max_bytes`;
  // nullopt when it holds more or a read fails, with the reason in error().
  std::optional<std::string> read_all(std::size_t max_bytes);

  // "a FIFO", "a character device", ... for a file type of stat's st_mode.
  static const char* kind_of(unsigned mode);

 private:
  void refuse(Status status, const std::string& reason);

  std::string path_;
  int fd_ = -1;
  Status status_ = Status::unreadable;
  std::uint64_t size_ = 0;
  std::string error_;
};
