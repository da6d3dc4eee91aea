/*
 * Walks the text one UTF-8 sequence at a time and builds a new string from it. decode gives the
 * code point and its byte length, is_hidden_control decides whether it must be spelled out, and
 * written_out spells it. Other sequences keep their original bytes.
 */
#include "sensors/zamrel_visible_text.h"

#include <cstdio>

namespace {

// The code point of a well-formed UTF-8 sequence at `at` and its length, or
// a length of 0 where the bytes are not one.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {0, 0};
  // The mask leaves the lead byte's payload bits: at length 3, 0x7F >> 3 is 0x0F, so E2 80 AE
  // starts as 2, becomes 0x80 and ends as 0x202E.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (byte(k) & 0x3F);
  }
  return {code, length};
}

bool is_hidden_control(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

std::string written_out(char32_t c) {
  switch (c) {
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    default:
      break;
  }
  char text[16];
  if (c < 0x80) {
    std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(c));
  } else {
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(c));
  }
  return text;
}

}  // namespace

std::string visible_text(std::string_view text, bool keep_line_breaks) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, length] = decode(text, at);
    // Moving on by a single byte lets decoding resume right after a stray one.
    if (length == 0) {
      shown += text[at++];
      continue;
    }
    if (keep_line_breaks && (code == '\n' || code == '\t')) {
      shown += static_cast<char>(code);
    } else if (keep_line_breaks && code == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      // CR LF is one line break.
    } else if (is_hidden_control(code)) {
      shown += written_out(code);
    } else {
      shown.append(text.substr(at, length));
    }
    // After a CR left out before its LF this steps over the CR alone; the next round copies the
    // LF.
    at += length;
  }
  return shown;
}
