#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading and writing UTF-8 for the workbook, whose XML takes only
// well-formed text: a board's UUID or a port's name may hold any bytes.
namespace zamrel_utf8 {

// Stands for one byte that is not part of a well-formed sequence.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

// The character at `at`, moving `at` past it: a code point, or kIllFormed
// for a single byte that does not start a well-formed sequence (overlong
// forms, surrogates and code points beyond U+10FFFF are not well-formed).
inline char32_t next(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : (lead >> 4) == 0xE ? 3
                             : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                            : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return kIllFormed;
  }
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) {
      ++at;
      return kIllFormed;
    }
    code = (code << 6) | (byte(k) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    ++at;
    return kIllFormed;
  }
  at += length;
  return code;
}

inline void append(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace zamrel_utf8
