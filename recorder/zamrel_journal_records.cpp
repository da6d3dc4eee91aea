/*
 * Turns the lines of a run journal into run records, with sensors numbered in the order they are
 * first declared. The constructor checks the first line and reads one further; if that is no start
 * line, line() hands it to next() again. next() loops until a line yields a record: sensor and
 * unit lines fill the maps that sample lines are looked up in, so a sample ahead of its sensor
 * line is skipped and counted. When line() gives nothing, last_ tells why.
 */
#include "recorder/zamrel_journal_records.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "recorder/zamrel_journal_format.h"

namespace {

// The whole text has to be a number: "3.5" gives 3.5, while "3.5x" stops short of the end and
// gives nullopt, as do empty text and a leading space.
std::optional<double> parse_number(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Splits at the last underscore, so an id "a_b_Current" has the type "Current" and, from uuid_of,
// the UUID "a_b".
std::string type_of(const std::string& id) {
  const std::size_t cut = id.rfind('_');
  return cut == std::string::npos ? std::string() : id.substr(cut + 1);
}

std::string uuid_of(const std::string& id) {
  const std::size_t cut = id.rfind('_');
  return cut == std::string::npos ? id : id.substr(0, cut);
}

}  // namespace

std::optional<double> to_standard_unit(double value, const std::string& unit) {
  if (unit == "V" || unit == "mA") return value;
  if (unit == "mV") return value / 1000.0;
  if (unit == "A") return value * 1000.0;
  return std::nullopt;
}

bool ZamrelJournalRecords::line() {
  if (pending_) {
    pending_ = false;
    return true;
  }
  last_ = stream_.next(f_);
  return last_ == ZamrelJournalStream::Next::record;
}

ZamrelJournalRecords::ZamrelJournalRecords(ZamrelJournalStream& stream) : stream_(stream) {
  header_.version = 1;
  const bool got = line();
  if (last_ == ZamrelJournalStream::Next::failed) throw std::runtime_error(std::strerror(stream_.read_error()));
  if (last_ == ZamrelJournalStream::Next::stopped) throw std::runtime_error("stopped");
  // A line without its line feed was still being written when the writer stopped.
  if (!got) throw std::runtime_error(stream_.skipped_lines() > 0 ? "not a run journal" : "no complete line");
  // Its first line, not a line after some that were dropped, says a file is a journal.
  if (!zamrel_journal::is_first_record(f_) || stream_.skipped_lines() > 0) throw std::runtime_error("not a run journal");
  // The start line comes next; a journal without one starts nowhere.
  if (line()) {
    if (f_[0] == "start" && f_.size() == 2) {
      header_.start = f_[1];
    } else {
      pending_ = true;
    }
  }
}

ZamrelRunSource::Next ZamrelJournalRecords::next(ZamrelRunRecord& record, bool) {
  using RK = ZamrelRunRecord::Kind;
  while (line()) {
    const std::vector<std::string>& f = f_;
    const std::string& kind = f[0];
    if (kind == "start" && f.size() == 2) {
      // A start line met later replaces the one the constructor found.
      header_.start = f[1];
    } else if (kind == "sensor" && f.size() == 4) {
      // The size is taken before the insertion, so the first sensor gets 0 and the next 1; an id
      // declared again keeps its number.
      const auto [place, added] = numbers_.try_emplace(f[1], numbers_.size());
      units_[f[1]] = f[3];
      record.kind = RK::sensor;
      record.sensor = place->second;
      record.declared = ZamrelRunSensor{uuid_of(f[1]), type_of(f[1]), f[2],
                                        type_of(f[1]) == "Current" ? "mA" : "V", std::string()};
      return Next::record;
    } else if (kind == "sensor" && f.size() == 3) {
      // the column headings
    } else if (kind == "unit" && f.size() == 3 && numbers_.count(f[1])) {
      units_[f[1]] = f[2];
    } else if (kind == "board unit" && f.size() == 3 && numbers_.count(f[1])) {
      record.kind = RK::board_unit;
      record.sensor = numbers_[f[1]];
      record.board_unit = f[2];
      return Next::record;
    } else if (kind == "end" && f.size() == 2) {
      record.kind = RK::end;
      record.end = ZamrelRunEnd{f[1], std::string()};
      // A sample line starts with the sensor id itself, so this test comes after the fixed words;
      // an id not declared falls through to the skipped count.
      return Next::record;
    } else if (const auto sensor = f.size() == 3 ? numbers_.find(kind) : numbers_.end(); sensor != numbers_.end()) {
      const std::optional<double> time = parse_number(f[1]);
      const std::optional<double> value = parse_number(f[2]);
      // With the unit at "mV", 3300 becomes 3.3.
      const std::optional<double> standard = value ? to_standard_unit(*value, units_[kind]) : std::nullopt;
      if (!time || !standard) {
        ++skipped_;
        continue;
      }
      record.kind = RK::samples;
      record.sensor = sensor->second;
      record.count = 1;
      record.time.assign(1, *time);
      record.value.assign(1, *standard);
      return Next::record;
    } else {
      ++skipped_;
    }
  }
  if (last_ == ZamrelJournalStream::Next::stopped) return Next::stopped;
  if (last_ == ZamrelJournalStream::Next::failed) return Next::failed;
  return Next::end;
}
