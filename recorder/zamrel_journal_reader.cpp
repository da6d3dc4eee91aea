#include "recorder/zamrel_journal_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "recorder/zamrel_journal_format.h"
#include "texts/zamrel_regular_file.h"

namespace {

std::optional<double> parse_number(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::string type_of(const std::string& id) {
  const std::size_t cut = id.rfind('_');
  return cut == std::string::npos ? std::string() : id.substr(cut + 1);
}

}  // namespace

const ZamrelJournal::Sensor* ZamrelJournal::first(const std::string& type) const {
  for (const Sensor& s : sensors) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

std::optional<double> to_standard_unit(double value, const std::string& unit) {
  if (unit == "V" || unit == "mA") return value;
  if (unit == "mV") return value / 1000.0;
  if (unit == "A") return value * 1000.0;
  return std::nullopt;
}

std::optional<ZamrelJournal> read_journal(ZamrelJournalStream& stream, bool keep_samples) {
  ZamrelJournal journal;
  std::map<std::string, std::size_t> index;  // sensor id to its place in `sensors`
  std::map<std::string, std::string> units;  // sensor id to the unit of its next values
  std::vector<std::uint64_t> counts;         // samples of each sensor, kept or not
  std::vector<std::string> f;
  bool first_line = true;
  while (true) {
    const ZamrelJournalStream::Next next = stream.next(f);
    if (next == ZamrelJournalStream::Next::stopped) return std::nullopt;
    if (next == ZamrelJournalStream::Next::failed) throw std::runtime_error(std::strerror(stream.read_error()));
    if (next == ZamrelJournalStream::Next::end) break;
    if (first_line) {
      // Its first line, not a line after some that were dropped, says a file is a journal.
      if (!zamrel_journal::is_first_record(f) || stream.skipped_lines() > 0) {
        throw std::runtime_error("not a run journal");
      }
      first_line = false;
      continue;
    }
    const std::string& kind = f[0];
    if (kind == "start" && f.size() == 2) {
      journal.start = f[1];
    } else if (kind == "sensor" && f.size() == 4) {
      auto [place, added] = index.try_emplace(f[1], journal.sensors.size());
      if (added) {
        journal.sensors.push_back({f[1], type_of(f[1]), f[2], {}, {}});
        counts.push_back(0);
      }
      journal.sensors[place->second].port = f[2];
      units[f[1]] = f[3];
    } else if (kind == "sensor" && f.size() == 3) {
      // the column headings
    } else if (kind == "unit" && f.size() == 3 && index.count(f[1])) {
      units[f[1]] = f[2];
    } else if (kind == "board unit" && f.size() == 3 && index.count(f[1])) {
      const std::size_t place = index[f[1]];
      journal.sensors[place].board_units.push_back({static_cast<std::size_t>(counts[place]), f[2]});
    } else if (kind == "end" && f.size() == 2) {
      journal.ended_cleanly = true;
    } else if (const auto sensor = f.size() == 3 ? index.find(kind) : index.end(); sensor != index.end()) {
      const std::optional<double> time = parse_number(f[1]);
      const std::optional<double> value = parse_number(f[2]);
      const std::optional<double> standard = value ? to_standard_unit(*value, units[kind]) : std::nullopt;
      if (!time || !standard) {
        ++journal.skipped_lines;
        continue;
      }
      if (keep_samples) {
        DataHistory& history = journal.sensors[sensor->second].history;
        history.time.push_back(*time);
        history.value.push_back(*standard);
      }
      ++counts[sensor->second];
      ++journal.samples;
    } else {
      ++journal.skipped_lines;
    }
  }
  // A line without its line feed was still being written when the writer stopped.
  if (first_line) throw std::runtime_error(stream.skipped_lines() > 0 ? "not a run journal" : "no complete line");
  journal.skipped_lines += stream.skipped_lines();
  return journal;
}

ZamrelJournal parse_journal(const std::string& text) {
  ZamrelJournalStream stream(text);
  return *read_journal(stream, true);
}

std::optional<ZamrelJournal> read_journal(const std::string& path, const ZamrelJournalReading& how) {
  ZamrelRegularFile file(path);
  if (!file.is_open()) {
    if (file.status() == ZamrelRegularFile::Status::not_regular) {
      throw std::runtime_error(file.error() + "; a journal is read from a regular file only");
    }
    throw std::runtime_error("Cannot open the journal " + file.error());
  }
  ZamrelJournalStream stream(file.fd(), how.stop);
  try {
    return read_journal(stream, how.keep_samples);
  } catch (const std::runtime_error& e) {
    if (stream.read_error() != 0) throw std::runtime_error("Cannot read the journal " + path + ": " + e.what());
    throw std::runtime_error(path + " is not a run journal (" + e.what() + ")");
  }
}

ZamrelJournal read_journal(const std::string& path) { return *read_journal(path, ZamrelJournalReading{}); }
