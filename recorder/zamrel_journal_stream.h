#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The records of a journal, one at a time, from a file descriptor (or, for
// a journal already in memory, from its text), through a buffer of a fixed
// size: what it holds never grows with the file. A record is one complete
// line, its line feed dropped, split into its CSV fields. A line longer than
// kMaxLine is no line of a journal; it is dropped as it passes, never held
// whole. A last line without its line feed (which a writer that stopped
// leaves) is no record either. Both count in skipped_lines().
class ZamrelJournalStream {
 public:
  // Far above any line a journal holds (a board's text is at most 1 KiB,
  // a port's path 4 KiB).
  static constexpr std::size_t kMaxLine = std::size_t{64} << 10;
  static constexpr std::size_t kBufferSize = 2 * kMaxLine;

  enum class Next { record, end, stopped, failed };

  // Reads `fd` from where it stands; the caller keeps it open while this
  // lives. `stop` is asked before each read of the descriptor: true ends the
  // stream there with Next::stopped.
  explicit ZamrelJournalStream(int fd, std::function<bool()> stop = {});
  explicit ZamrelJournalStream(std::string_view text);

  // The next record's fields into `fields`. Next::end at the end of the
  // input, Next::failed when a read fails (read_error() says why).
  Next next(std::vector<std::string>& fields);

  std::uint64_t skipped_lines() const { return skipped_lines_; }
  // The errno of the read that failed, or 0.
  int read_error() const { return read_error_; }

 private:
  enum class Fill { more, end, stopped, failed };
  // Reads more after the bytes kept.
  Fill fill();

  int fd_ = -1;
  std::function<bool()> stop_;
  std::string_view text_;  // the input when it is no descriptor
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // the unread bytes are [begin_, end_)
  std::size_t end_ = 0;
  bool dropping_ = false;  // inside a line longer than kMaxLine
  std::uint64_t skipped_lines_ = 0;
  int read_error_ = 0;
};
