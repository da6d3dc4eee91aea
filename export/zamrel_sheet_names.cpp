#include "export/zamrel_sheet_names.h"

#include <algorithm>
#include <stdexcept>

#include "export/zamrel_utf8.h"

namespace {

// One character of a name: its UTF-8 bytes and its length in UTF-16 units.
struct Character {
  std::string bytes;
  std::size_t units;
};

bool may_not_hold(char32_t c) {
  switch (c) {
    case '[':
    case ']':
    case ':':
    case '*':
    case '?':
    case '/':
    case '\\':
      return true;
    default:
      break;
  }
  return c == zamrel_utf8::kIllFormed || c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 || c == 0xFFFE || c == 0xFFFF;
}

std::vector<Character> safe_characters(std::string_view text) {
  std::vector<Character> out;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t code = zamrel_utf8::next(text, at);
    Character c{{}, code > 0xFFFF && code != zamrel_utf8::kIllFormed ? 2u : 1u};
    if (may_not_hold(code)) {
      c = {"_", 1};
    } else {
      zamrel_utf8::append(c.bytes, code);
    }
    out.push_back(std::move(c));
  }
  if (out.empty()) return safe_characters("Board");
  return out;
}

// The characters that fit before `suffix`, then `suffix`; an apostrophe left
// first or last becomes "_".
std::string fitted(const std::vector<Character>& characters, const std::string& suffix) {
  const std::size_t room = ZamrelSheetNames::kMaxLength - suffix.size();
  std::string name;
  std::size_t used = 0;
  for (const Character& c : characters) {
    if (used + c.units > room) break;
    name += c.bytes;
    used += c.units;
  }
  name += suffix;
  if (!name.empty() && name.front() == '\'') name.front() = '_';
  if (!name.empty() && name.back() == '\'') name.back() = '_';
  return name;
}

std::string key(std::string_view name) {
  std::string k;
  for (std::size_t at = 0; at < name.size();) {
    const char32_t code = zamrel_utf8::next(name, at);
    if (code >= 'A' && code <= 'Z') {
      k += static_cast<char>(code - 'A' + 'a');
    } else if (code < 0x80) {
      k += static_cast<char>(code);
    } else {
      k += '\x01';  // any letter beyond ASCII: perhaps another's case
    }
  }
  return k;
}

}  // namespace

ZamrelSheetNames::ZamrelSheetNames() { keys_.insert(key("History")); }

std::string ZamrelSheetNames::safe(std::string_view text) { return fitted(safe_characters(text), ""); }

bool ZamrelSheetNames::take(const std::string& name) {
  if (name != safe(name) || taken(name)) return false;
  keys_.insert(key(name));
  return true;
}

bool ZamrelSheetNames::taken(std::string_view name) const { return keys_.count(key(name)) > 0; }

std::vector<std::string> ZamrelSheetNames::take_series(std::string_view wanted, std::size_t count) {
  const std::vector<Character> characters = safe_characters(wanted);
  count = std::max<std::size_t>(count, 1);
  // A name taken is in the way of at most one tag for each sheet of the
  // table and each number of digits a tag may have (a longer tag cuts the
  // text shorter): one of these tags is free.
  const std::size_t tags = (keys_.size() + 1) * count * 20 + 1;
  for (std::size_t tag = 1; tag <= tags; ++tag) {
    const std::string marker = tag == 1 ? "" : "~" + std::to_string(tag);
    std::vector<std::string> names;
    std::set<std::string> keys;
    for (std::size_t k = 1; k <= count; ++k) {
      const std::string name = fitted(characters, marker + (k == 1 ? "" : " (" + std::to_string(k) + ")"));
      if (taken(name) || !keys.insert(key(name)).second) break;
      names.push_back(name);
    }
    if (names.size() < count) continue;
    keys_.insert(keys.begin(), keys.end());
    return names;
  }
  throw std::logic_error("no free sheet name for " + std::string(wanted));
}
