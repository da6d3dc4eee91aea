/*
 * Turns numbers, text fields and time stamps into the text of a CSV run journal, and splits its
 * lines back into fields. The functions share no state, but field() and split_line() must agree on
 * quoting for a text to survive the round trip. is_first_line() is split_line() followed by
 * is_first_record().
 */
#include "recorder/zamrel_journal_format.h"

#include <charconv>
#include <cstdio>

namespace zamrel_journal {

// 64 characters always suffice: sign, 17 digits, point and exponent take at most 24, as in
// -1.2345678901234567e-308.
std::string number(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return std::string(text, result.ptr);
}

std::string field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// `count` numbers the fields of this line, whatever `fields` held before. The line a,"b ""c"""
// gives a and b "c"; an empty line gives one empty field.
void split_line(std::string_view line, std::vector<std::string>& fields) {
  std::size_t count = 1;
  const auto next_field = [&] {
    if (fields.size() < count) fields.emplace_back();
    fields[count - 1].clear();
  };
  next_field();
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields[count - 1] += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields[count - 1] += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      ++count;
      next_field();
    } else if (c != '\r') {
      // Outside quotes a carriage return is dropped, so a CRLF ending adds nothing to the last
      // field.
      fields[count - 1] += c;
    }
  }
  // Drops the strings left over from a longer earlier line.
  fields.resize(count);
}

std::vector<std::string> split_line(std::string_view line) {
  std::vector<std::string> fields;
  split_line(line, fields);
  return fields;
}

std::string iso_local_time(std::timespec when) {
  std::tm local{};
  ::localtime_r(&when.tv_sec, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  // The sign is printed apart from the hours: an offset of -30 minutes has 0 whole hours, yet must
  // read -00:30.
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[96];
  std::snprintf(text, sizeof text, "%s.%03ld%c%02ld:%02ld", date, when.tv_nsec / 1000000L, offset_minutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return text;
}

std::string file_stamp(std::timespec when) {
  std::tm local{};
  ::localtime_r(&when.tv_sec, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

std::string first_line() { return "journal,Zamrel run journal,1\n"; }

bool is_first_line(const std::string& line) { return is_first_record(split_line(line)); }

// The third field, the version, is not compared here.
bool is_first_record(const std::vector<std::string>& fields) {
  return fields.size() >= 2 && fields[0] == "journal" && fields[1] == "Zamrel run journal";
}

}  // namespace zamrel_journal
