#include "sensors/line_protocol.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void parse_fields(const std::string& body, bool type_is_list, ParsedMessage& msg) {
  std::string text = body;
  while (!text.empty() && text.back() == '!') text.pop_back();
  for (const std::string& part : split_text(text, ';')) {
    std::size_t colon = part.find(':');
    if (colon == std::string::npos) continue;
    std::string key = part.substr(0, colon);
    std::string value = part.substr(colon + 1);
    if (type_is_list && key == "T") {
      msg.fields[key] = split_text(value, ',');
    } else {
      msg.fields[key] = value;
    }
  }
}

bool is_blank(unsigned char c) { return std::isspace(c) != 0; }

}  // namespace

std::optional<std::string> ParsedMessage::text(const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::vector<std::string> ParsedMessage::list(const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) return {};
  if (auto* l = std::get_if<std::vector<std::string>>(&it->second)) return *l;
  return {std::get<std::string>(it->second)};
}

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

std::string decode_utf8_dropping_invalid(const std::string& bytes) {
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
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    bool valid = len != 0 && i + len <= n;
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      valid = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    }
    if (valid) {
      out.append(bytes, i, len);
      i += len;
    } else {
      ++i;  // drop the lead byte; what follows is looked at on its own
    }
  }
  return out;
}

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
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}
