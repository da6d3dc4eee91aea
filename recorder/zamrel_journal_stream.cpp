/*
 * Cuts the input into lines inside one buffer. next() looks for a line feed in [begin_, end_), and
 * without one makes room and has fill() append more, until it has a record or the input ends,
 * stops or fails. An overlong line is thrown away piece by piece, with dropping_ carrying that
 * across reads.
 */
#include "recorder/zamrel_journal_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recorder/zamrel_journal_format.h"

ZamrelJournalStream::ZamrelJournalStream(int fd, std::function<bool()> stop)
    : fd_(fd), stop_(std::move(stop)), buffer_(kBufferSize) {}

ZamrelJournalStream::ZamrelJournalStream(std::string_view text) : text_(text), buffer_(kBufferSize) {}

ZamrelJournalStream::Fill ZamrelJournalStream::fill() {
  char* into = buffer_.data() + end_;
  // Not zero when next() calls: it keeps at most kMaxLine bytes, moved to the front, and the
  // buffer is twice that. A count of 0 below therefore means the end of the input.
  const std::size_t room = buffer_.size() - end_;
  if (fd_ < 0) {
    const std::size_t n = std::min(room, text_.size());
    std::memcpy(into, text_.data(), n);
    text_.remove_prefix(n);
    end_ += n;
    return n > 0 ? Fill::more : Fill::end;
  }
  if (stop_ && stop_()) return Fill::stopped;
  while (true) {
    const ssize_t n = ::read(fd_, into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read_error_ = errno;
      return Fill::failed;
    }
    end_ += static_cast<std::size_t>(n);
    return n > 0 ? Fill::more : Fill::end;
  }
}

ZamrelJournalStream::Next ZamrelJournalStream::next(std::vector<std::string>& fields) {
  while (true) {
    char* base = buffer_.data();
    if (const void* found = std::memchr(base + begin_, '\n', end_ - begin_)) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - base);
      const std::string_view line(base + begin_, at - begin_);
      begin_ = at + 1;
      // With dropping_ set this is only the tail of a long line, which so counts once, at its line
      // feed.
      if (dropping_ || line.size() > kMaxLine) {
        dropping_ = false;
        ++skipped_lines_;
        continue;
      }
      zamrel_journal::split_line(line, fields);
      return Next::record;
    }
    // No line feed among the bytes kept: the line they begin is either
    // dropped as too long, or moved to the front to be finished by the next read.
    if (dropping_ || end_ - begin_ > kMaxLine) {
      dropping_ = true;
      begin_ = end_ = 0;
    } else if (begin_ > 0) {
      std::memmove(base, base + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    switch (fill()) {
      case Fill::more:
        break;
      case Fill::end:
        if (dropping_ || end_ > begin_) ++skipped_lines_;
        dropping_ = false;
        // Emptying the buffer keeps a further call from counting the unfinished line again.
        begin_ = end_ = 0;
        return Next::end;
      case Fill::stopped:
        return Next::stopped;
      case Fill::failed:
        return Next::failed;
    }
  }
}
