/*
 * Rebuilds the histories of a run from its journal. parse_journal() goes through the complete
 * lines in order and remembers two things per sensor: its place in the result and the unit of its
 * next values. Samples are converted to V or mA as they are read, so a change of unit in mid-run
 * leaves no trace in the history. Only a wrong first line or a text without a line feed is an
 * error; other odd lines are counted and passed over.
 */
#include "recorder/zamrel_journal_reader.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "recorder/zamrel_journal_format.h"

namespace {

std::optional<double> parse_number(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // The whole text has to be a number: "3.3" is taken, while "3.3x", " 3.3" and an empty field are
  // not.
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
  // For example 3300 mV becomes 3.3 V, and 0.25 A below becomes 250 mA.
  if (unit == "mV") return value / 1000.0;
  if (unit == "A") return value * 1000.0;
  return std::nullopt;
}

ZamrelJournal parse_journal(const std::string& text) {
  ZamrelJournal journal;
  // A line without its line feed was still being written when the writer stopped.
  const std::size_t complete = text.rfind('\n');
  if (complete == std::string::npos) throw std::runtime_error("no complete line");
  std::size_t begin = 0;
  bool first_line = true;
  std::map<std::string, std::size_t> index;  // sensor id to its place in `sensors`
  std::map<std::string, std::string> units;  // sensor id to the unit of its next values
  if (complete + 1 < text.size()) ++journal.skipped_lines;
  // The line feed at `complete` is the last one, so the search inside the loop always finds an
  // end.
  while (begin <= complete) {
    const std::size_t end = text.find('\n', begin);
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (first_line) {
      if (!zamrel_journal::is_first_line(line)) throw std::runtime_error("not a run journal");
      first_line = false;
      continue;
    }
    const std::vector<std::string> f = zamrel_journal::split_line(line);
    const std::string& kind = f[0];
    if (kind == "start" && f.size() == 2) {
      journal.start = f[1];
    } else if (kind == "sensor" && f.size() == 4) {
      // A sensor declared again keeps its place and its history; only the port and the unit of the
      // values to come are replaced.
      auto [place, added] = index.try_emplace(f[1], journal.sensors.size());
      if (added) journal.sensors.push_back({f[1], type_of(f[1]), f[2], {}, {}});
      journal.sensors[place->second].port = f[2];
      units[f[1]] = f[3];
    } else if (kind == "sensor" && f.size() == 3) {
      // the column headings
    } else if (kind == "unit" && f.size() == 3 && index.count(f[1])) {
      units[f[1]] = f[2];
    } else if (kind == "board unit" && f.size() == 3 && index.count(f[1])) {
      // The number of samples so far is the index of the next one: after 300 samples the new unit
      // holds from index 300.
      journal.sensors[index[f[1]]].board_units.push_back({journal.sensors[index[f[1]]].history.time.size(), f[2]});
    } else if (kind == "end" && f.size() == 2) {
      journal.ended_cleanly = true;
    } else if (f.size() == 3 && index.count(kind)) {
      const std::optional<double> time = parse_number(f[1]);
      const std::optional<double> value = parse_number(f[2]);
      // With the unit mV the field 3300 is stored as 3.3. An unknown unit gives no value, so
      // samples are skipped until a known unit is named.
      const std::optional<double> standard = value ? to_standard_unit(*value, units[kind]) : std::nullopt;
      if (!time || !standard) {
        ++journal.skipped_lines;
        continue;
      }
      // Both vectors grow together, and only after both fields were read, so they stay equally
      // long.
      DataHistory& history = journal.sensors[index[kind]].history;
      history.time.push_back(*time);
      history.value.push_back(*standard);
      ++journal.samples;
    } else {
      ++journal.skipped_lines;
    }
  }
  return journal;
}

ZamrelJournal read_journal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open the journal " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Cannot read the journal " + path);
  try {
    return parse_journal(text);
  } catch (const std::runtime_error& e) {
    // The parser does not know the path, so its message is wrapped here to name the file.
    throw std::runtime_error(path + " is not a run journal (" + e.what() + ")");
  }
}
