#include "sensors/zamrel_init_line.h"

#include <cctype>

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

ZamrelInitLine read_init_line(const std::string& bytes) {
  // The ASCII bytes, and where each of them stood in `bytes`; one more
  // place, the end, closes the last entry.
  std::string kept;
  std::vector<std::size_t> origin;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      kept.push_back(bytes[i]);
      origin.push_back(i);
    }
  }
  origin.push_back(bytes.size());

  std::size_t first = 0, last = kept.size();
  while (first < last && is_blank(kept[first])) ++first;
  while (last > first && is_blank(kept[last - 1])) --last;

  ZamrelInitLine out;
  out.message = parse_message(kept.substr(first, last - first));
  if (out.message.kind != "INIT") return out;

  // The span of the value of "U" in `kept`, found by the parser's own rules:
  // the fields after "I;" up to the closing "!"s, split at ";", the key
  // before the first ":", a later "U" replacing an earlier one.
  std::size_t body_end = last;
  while (body_end > first + 2 && kept[body_end - 1] == '!') --body_end;
  std::size_t value_begin = 0, value_end = 0;
  bool has_units = false;
  for (std::size_t part = first + 2; part <= body_end;) {
    std::size_t part_end = kept.find(';', part);
    if (part_end == std::string::npos || part_end > body_end) part_end = body_end;
    const std::size_t colon = kept.find(':', part);
    if (colon < part_end && kept.compare(part, colon - part, "U") == 0) {
      has_units = true;
      value_begin = colon + 1;
      value_end = part_end;
    }
    part = part_end + 1;
  }
  if (!has_units) return out;

  // An entry's own bytes are all those between the ASCII characters that
  // bound it, so a byte dropped next to it counts as dropped from it.
  auto raw_entry = [&](std::size_t begin, std::size_t end) {
    const std::size_t raw_begin = begin == 0 ? 0 : origin[begin - 1] + 1;
    return bytes.substr(raw_begin, origin[end] - raw_begin);
  };
  if (value_begin == value_end && raw_entry(value_begin, value_end).empty()) return out;
  for (std::size_t begin = value_begin;;) {
    std::size_t end = kept.find(',', begin);
    if (end == std::string::npos || end > value_end) end = value_end;
    const std::string raw = raw_entry(begin, end);
    const bool lost = raw.size() != end - begin;
    out.units.push_back(lost ? decode_utf8_replacing_invalid(raw) : kept.substr(begin, end - begin));
    out.unit_lost_bytes.push_back(lost);
    if (end == value_end) break;
    begin = end + 1;
  }
  return out;
}
