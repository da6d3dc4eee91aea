/*
 * Turns raw port reads into decoded text and moves the mark behind the last line feed, up to which
 * take_lines() may cut.
 */
#include "sensors/zamrel_line_buffer.h"

bool ZamrelLineBuffer::append(const std::string& bytes) {
  std::string raw = utf8_pending_ + bytes;
  const std::size_t tail = utf8_incomplete_tail(raw);
  // Saved before the resize below cuts these bytes off raw.
  utf8_pending_.assign(raw, raw.size() - tail, tail);
  raw.resize(raw.size() - tail);
  std::string decoded = decode_utf8_dropping_invalid(raw);

  bool discarded = false;
  std::size_t from = 0;
  if (discarding_) {
    const std::size_t newline = decoded.find('\n');
    discarded = true;
    if (newline == std::string::npos) return true;
    discarding_ = false;
    from = newline + 1;  // the overlong line ends here
  }
  const std::size_t old_size = text_.size();
  text_.append(decoded, from, std::string::npos);

  // Only the new bytes are searched: the last line feed among them ends the
  // complete lines.
  for (std::size_t i = text_.size(); i > old_size; --i) {
    if (text_[i - 1] == '\n') {
      complete_ = i;
      break;
    }
  }
  // Complete lines stay; an unfinished rest of 1024 bytes is kept, one of 1025 is dropped, and
  // discarding_ makes later calls skip what follows.
  if (text_.size() - complete_ > kMaxUnfinished) {
    text_.resize(complete_);
    discarding_ = true;
    discarded = true;
  }
  return discarded;
}

void ZamrelLineBuffer::clear() {
  text_.clear();
  complete_ = 0;
  utf8_pending_.clear();
  discarding_ = false;
}
