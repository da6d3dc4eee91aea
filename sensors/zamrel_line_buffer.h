#pragma once

#include <cstddef>
#include <string>

#include "sensors/line_protocol.h"

// The text received on one port and not yet cut into lines. Bytes come in
// as read; complete lines go out trimmed, in order. A multi-byte character
// split across two reads is kept whole. A pass searches only the bytes that
// arrived since the last one for line feeds. A protocol line is well under a hundred bytes, so text
// that runs past kMaxUnfinished bytes without a line feed cannot become
// one: it is discarded, and so is the rest of that line up to its line feed,
// which keeps the unfinished text, and the memory of a port that never sends
// a line feed, bounded.
class ZamrelLineBuffer {
 public:
  static constexpr std::size_t kMaxUnfinished = 1024;

  // Adds what a read returned. True when text was discarded as too long.
  bool append(const std::string& bytes);

  // Hands every complete, non-empty line to `fn`, trimmed, in order, and
  // keeps only the unfinished rest. A line longer than kMaxUnfinished that
  // arrived whole is discarded like one that arrived in pieces; true when
  // that happened. `fn` may throw: that line is lost and the exception goes
  // on to the caller, the lines behind it wait.
  template <typename Fn>
  bool take_lines(Fn&& fn);

  // Forgets everything, the unfinished line and a character's first bytes too.
  void clear();

  // The text not yet handed out, complete lines first.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::size_t complete_ = 0;  // text_[0, complete_) ends with the last line feed
  std::string utf8_pending_;  // the first bytes of a character whose rest has not come yet
  bool discarding_ = false;   // inside a line that ran past the bound, up to its line feed
};

template <typename Fn>
bool ZamrelLineBuffer::take_lines(Fn&& fn) {
  std::size_t start = 0;
  bool discarded = false;
  // Erasing once at the end, not once per line, keeps a large chunk linear;
  // the guard does it also when a line throws.
  struct Consume {
    ZamrelLineBuffer& buffer;
    std::size_t& start;
    ~Consume() {
      buffer.text_.erase(0, start);
      buffer.complete_ -= start;
    }
  } consume{*this, start};
  while (start < complete_) {
    const std::size_t newline = text_.find('\n', start);
    const std::size_t length = newline - start;
    const std::size_t begin = start;
    start = newline + 1;
    if (length > kMaxUnfinished) {
      discarded = true;
      continue;
    }
    std::string line = trim(text_.substr(begin, length));
    if (!line.empty()) fn(line);
  }
  return discarded;
}
