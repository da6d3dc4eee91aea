#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensors/line_protocol.h"

// A line as discovery reads it: each byte is decoded on its own, so every
// byte beyond ASCII is dropped before the line is trimmed and parsed. A unit
// that loses a byte that way can read as another unit ("µV" as "V", a
// millionfold off), so the decoding notes, for each entry of "U", whether
// bytes were dropped from it, and keeps the entry as the board wrote it.
struct ZamrelInitLine {
  // The line without its bytes beyond ASCII, trimmed and parsed; of kind
  // "INIT" only when it begins with "I;".
  ParsedMessage message;
  // The unit of each position of "T": the entries of "U" split at ","
  // (none when "U" is missing or empty). An entry that lost bytes is given
  // as the board wrote it, every byte that is not UTF-8 shown as U+FFFD, so
  // that it never reads as a unit it is not.
  std::vector<std::string> units;
  // Aligned with `units`: true where bytes were dropped from the entry.
  std::vector<bool> unit_lost_bytes;
};

// `bytes`: one received line, without its line feed. Pure.
ZamrelInitLine read_init_line(const std::string& bytes);
