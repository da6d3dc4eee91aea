// Any line through the protocol's parser, its reading conversion, its
// trimming and its UTF-8 decoding. The parser's kind follows the prefix
// alone and its fields rebuild into a line that parses to the same fields;
// a reading is accepted exactly when it is in decimal notation, with the
// value the C library reads; the decoder keeps valid text as it is, and what
// it gives is always valid and decodes to itself.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "sensors/line_protocol.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with an optional point (at least one digit), an optional
// exponent with its own sign and digits; nothing else.
bool decimal_notation(const std::string& text) {
  std::size_t at = 0, n = text.size();
  if (at < n && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < n && digit(text[at])) ++at, ++digits;
  if (at < n && text[at] == '.') {
    ++at;
    while (at < n && digit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < n && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < n && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent = 0;
    while (at < n && digit(text[at])) ++at, ++exponent;
    if (exponent == 0) return false;
  }
  return at == n;
}

// Well-formed UTF-8 by the table of the Unicode standard: the range of the
// first byte gives the length and the range of the second; later bytes are
// 80 to BF.
bool valid_utf8(const std::string& text) {
  struct Form {
    unsigned char first_lo, first_hi, second_lo, second_hi;
    std::size_t length;
  };
  static const Form forms[] = {{0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
                               {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
                               {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  for (std::size_t i = 0; i < text.size();) {
    const Form* form = nullptr;
    for (const Form& f : forms) {
      if (byte(i) >= f.first_lo && byte(i) <= f.first_hi) form = &f;
    }
    if (!form || i + form->length > text.size()) return false;
    for (std::size_t k = 1; k < form->length; ++k) {
      const unsigned char lo = k == 1 ? form->second_lo : 0x80, hi = k == 1 ? form->second_hi : 0xBF;
      if (byte(i + k) < lo || byte(i + k) > hi) return false;
    }
    i += form->length;
  }
  return true;
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void check_fields(const std::string& line, const ParsedMessage& msg) {
  const bool init = msg.kind == "INIT";
  std::string body;
  for (const auto& [key, value] : msg.fields) {
    check(key.find(';') == std::string::npos && key.find(':') == std::string::npos);
    std::string text;
    if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
      // Only an INIT's "T" is a list, and it has at least one piece.
      check(init && key == "T" && !list->empty());
      for (std::size_t k = 0; k < list->size(); ++k) {
        check((*list)[k].find(',') == std::string::npos);
        text += (k ? "," : "") + (*list)[k];
      }
    } else {
      check(!(init && key == "T"));
      text = std::get<std::string>(value);
    }
    check(text.find(';') == std::string::npos);
    body += key + ":" + text + ";";
    // Every field stands in the line as written.
    check(line.find(key + ":" + text) != std::string::npos);
  }
  // An empty last part keeps the closing "!" rule away from the values.
  const ParsedMessage again = parse_message(line.substr(0, 2) + body);
  check(again.kind == msg.kind && again.fields == msg.fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);

  const ParsedMessage msg = parse_message(line);
  const auto prefix = [&](const char* p) { return line.rfind(p, 0) == 0; };
  const char* kind = prefix("I;") ? "INIT" : prefix("D;") ? "DATA" : prefix("BTN") ? "BUTTON" : "";
  check(msg.kind == kind);
  if (msg.kind == "INIT" || msg.kind == "DATA")
    check_fields(line, msg);
  else
    check(msg.fields.empty());

  const std::string trimmed = trim(line);
  check(trimmed.empty() || (!blank(trimmed.front()) && !blank(trimmed.back())));
  check(line.find(trimmed) != std::string::npos);

  // Readings are read in the C locale's notation whatever the user's is.
  const std::optional<double> reading = parse_reading(line);
  if (!decimal_notation(trimmed)) {
    check(!reading);
  } else {
    errno = 0;
    const double expected = std::strtod(trimmed.c_str(), nullptr);
    if (errno != ERANGE) check(reading && *reading == expected && std::signbit(*reading) == std::signbit(expected));
    if (reading) check(std::isfinite(*reading));
  }

  const std::string decoded = decode_utf8_dropping_invalid(line);
  check(valid_utf8(decoded));
  check(decode_utf8_dropping_invalid(decoded) == decoded);
  if (valid_utf8(line)) check(decoded == line);
  const std::size_t tail = utf8_incomplete_tail(line);
  check(tail <= 3 && tail <= line.size());
  // The bytes before an unfinished character end on a character boundary.
  if (tail > 0) check(!valid_utf8(line.substr(line.size() - tail)));
  return 0;
}
