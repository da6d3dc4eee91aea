/*
 * Turns text from a board into messages and numbers, and commands into the bytes to send.
 * parse_message picks the kind from the line's prefix and splits the rest into key and value
 * fields, which the accessors of ParsedMessage return as text or as a list. The UTF-8 functions
 * clean raw bytes or measure a sequence cut off at the end of a buffer, and parse_reading converts
 * one value strictly. Nothing here keeps state between calls.
 */
#include "sensors/line_protocol.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// rfind with position 0 can match only at the start, so the rest of the line is not searched.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void parse_fields(const std::string& body, bool type_is_list, ParsedMessage& msg) {
  std::string text = body;
  while (!text.empty() && text.back() == '!') text.pop_back();
  for (const std::string& part : split_text(text, ';')) {
    // Only the first colon splits, so a value may contain more of them: "A:1:2" gives key A and
    // value "1:2". A part without a colon is skipped, and a repeated key keeps its last value.
    std::size_t colon = part.find(':');
    if (colon == std::string::npos) continue;
    std::string key = part.substr(0, colon);
    std::string value = part.substr(colon + 1);
    // In an INIT line "T:a,b" becomes the list a, b; in a DATA line it stays the text "a,b".
    if (type_is_list && key == "T") {
      msg.fields[key] = split_text(value, ',');
    } else {
      msg.fields[key] = value;
    }
  }
}

// Takes an unsigned char because std::isspace is undefined for negative values other than EOF.
bool is_blank(unsigned char c) { return std::isspace(c) != 0; }

}  // namespace

std::optional<std::string> ParsedMessage::text(const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  // A field stored as a list counts as absent here, whereas list() accepts both forms.
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::vector<std::string> ParsedMessage::list(const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) return {};
  if (auto* l = std::get_if<std::vector<std::string>>(&it->second)) return *l;
  // A plain value becomes a list of one, so callers need not know how it was stored.
  return {std::get<std::string>(it->second)};
}

// A BTN line carries no fields, and a line with none of the three prefixes returns the message as
// constructed.
ParsedMessage parse_message(const std::string& line) {
  ParsedMessage msg;
  if (starts_with(line, "I;")) {
    msg.kind = "INIT";
    parse_fields(line.substr(2), true, msg);
  } else if (starts_with(line, "D;")) {
    msg.kind = "DATA";
    parse_fields(line.substr(2), false, msg);
  } else if (starts_with(line, "BTN")) {
    msg.kind = "BUTTON";
  }
  return msg;
}

// Empty parts are kept: "a;;b" gives three parts, and an empty text gives one empty part, so the
// result always has an element.
std::vector<std::string> split_text(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string command_bytes(const std::string& command) { return command + "\n"; }

std::string trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && is_blank(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

namespace {

// The length of the sequence that `lead` starts and the allowed range of its
// second byte; 0 when `lead` starts none.
std::size_t utf8_sequence(unsigned char lead, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // The narrower second byte rules out overlong forms after 0xF0 and code points above U+10FFFF
    // after 0xF4.
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
    return 4;
  }
  return 0;
}

// How many of the `available` bytes at `at` continue the sequence of `len`
// bytes begun at `at` correctly (counting the lead byte).
std::size_t utf8_valid_prefix(const std::string& bytes, std::size_t at, std::size_t len, unsigned char lo,
                              unsigned char hi) {
  std::size_t k = 1;
  for (; k < len && at + k < bytes.size(); ++k) {
    const auto b = static_cast<unsigned char>(bytes[at + k]);
    // Only the second byte has the narrowed range; later ones may be any continuation byte. The
    // result equals len only for a complete, valid sequence.
    if (!(k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF))) break;
  }
  return k;
}

}  // namespace

namespace {

// Each byte that fits no valid sequence is replaced singly: E2 82 followed by "A" gives two
// replacements and then "A".
std::string decode_utf8(const std::string& bytes, const char* replacement) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    unsigned char lo = 0, hi = 0;
    const std::size_t len = utf8_sequence(b0, lo, hi);
    if (len != 0 && utf8_valid_prefix(bytes, i, len, lo, hi) == len) {
      out.append(bytes, i, len);
      i += len;
    } else {
      out += replacement;
      ++i;  // the lead byte goes; what follows is looked at on its own
    }
  }
  return out;
}

}  // namespace

std::string decode_utf8_dropping_invalid(const std::string& bytes) { return decode_utf8(bytes, ""); }

std::string decode_utf8_replacing_invalid(const std::string& bytes) { return decode_utf8(bytes, "\xEF\xBF\xBD"); }

// Looks back at most three bytes, since a sequence has at most four and an incomplete one lacks at
// least one. A buffer ending in E2 82 gives 2, to be completed by later bytes; one ending in E2 82
// AC gives 0.
std::size_t utf8_incomplete_tail(const std::string& bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const std::size_t at = n - back;
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b >= 0x80 && b <= 0xBF) continue;  // a continuation byte: its lead is further back
    unsigned char lo = 0, hi = 0;
    const std::size_t len = utf8_sequence(b, lo, hi);
    if (len > back && utf8_valid_prefix(bytes, at, len, lo, hi) == back) return back;
    return 0;
  }
  return 0;
}

// Accepts a whole decimal number with blanks around it: " +1.5 " gives 1.5, while "+-1", "-" and
// an empty text give none.
std::optional<double> parse_reading(const std::string& text) {
  std::string number = trim(text);
  const char* first = number.data();
  const char* last = number.data() + number.size();
  // from_chars takes no '+' sign; the decimal notation does.
  bool plus = first != last && *first == '+';
  if (plus) ++first;
  if (first == last || (plus && *first == '-')) return std::nullopt;
  // Only digits and a point may start the number proper; this keeps out
  // "inf", "nan" and a second sign.
  char c0 = *first == '-' && first + 1 != last ? first[1] : *first;
  if (!(std::isdigit(static_cast<unsigned char>(c0)) || c0 == '.')) return std::nullopt;
  double value = 0.0;
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // Rejects trailing text such as "1.5V" and values out of range for a double, such as "1e999".
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}
