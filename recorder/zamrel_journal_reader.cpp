#include "recorder/zamrel_journal_reader.h"

#include <cstring>
#include <stdexcept>

#include "recorder/zamrel_run_file_reader.h"

namespace {

std::optional<ZamrelJournal> read_all(ZamrelRunFileReader& reader, const std::string& path,
                                      const std::function<void(std::uint64_t)>& samples_read = {}) {
  using Kind = ZamrelRunRecord::Kind;
  ZamrelJournal journal;
  ZamrelRunRecord record;
  while (true) {
    const ZamrelRunFileReader::Next next = reader.next(record);
    if (next == ZamrelRunFileReader::Next::stopped) return std::nullopt;
    if (next == ZamrelRunFileReader::Next::failed) {
      const std::string why = std::strerror(reader.read_error());
      throw std::runtime_error(path.empty() ? why : "Cannot read the journal " + path + ": " + why);
    }
    if (next == ZamrelRunFileReader::Next::end) break;
    switch (record.kind) {
      case Kind::sensor: {
        if (record.sensor >= journal.sensors.size()) {
          journal.sensors.resize(record.sensor + 1);
          journal.sensors[record.sensor].id = record.declared.id();
          journal.sensors[record.sensor].uuid = record.declared.uuid;
          journal.sensors[record.sensor].type = record.declared.type;
        }
        ZamrelJournal::Sensor& s = journal.sensors[record.sensor];
        s.port = record.declared.port;
        if (!record.declared.board_unit.empty()) {
          s.board_units.push_back({s.history.time.size(), record.declared.board_unit});
        }
        break;
      }
      case Kind::board_unit: {
        ZamrelJournal::Sensor& s = journal.sensors.at(record.sensor);
        s.board_units.push_back({s.history.time.size(), record.board_unit});
        break;
      }
      case Kind::samples: {
        DataHistory& history = journal.sensors.at(record.sensor).history;
        history.time.append(record.time.begin(), record.time.end());
        history.value.append(record.value.begin(), record.value.end());
        journal.samples += record.count;
        if (samples_read) samples_read(journal.samples);
        break;
      }
      case Kind::resolution:
        journal.resolutions.push_back(record.resolution);
        break;
      case Kind::event:
        journal.events.push_back(record.event);
        break;
      case Kind::capture:
        journal.captures.push_back(record.capture);
        break;
      case Kind::mark:
        journal.marks.push_back(record.mark);
        break;
      case Kind::totals:
        journal.totals.push_back(record.totals);
        break;
      case Kind::end:
        journal.ended_cleanly = true;
        journal.end = record.end;
        break;
    }
  }
  journal.version = reader.version();
  journal.start = reader.header().start;
  journal.program = reader.header().program;
  journal.program_version = reader.header().program_version;
  journal.skipped_lines = reader.skipped_lines();
  journal.cut = reader.cut();
  return journal;
}

}  // namespace

const ZamrelJournal::Sensor* ZamrelJournal::first(const std::string& type) const {
  for (const Sensor& s : sensors) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

std::optional<ZamrelJournal> read_journal(const std::string& path, const ZamrelJournalReading& how) {
  ZamrelRunFileReader reader(path, how.stop);
  return read_all(reader, path, how.samples_read);
}

ZamrelJournal read_journal(const std::string& path) { return *read_journal(path, ZamrelJournalReading{}); }

ZamrelJournal parse_journal(const std::string& bytes) {
  const std::unique_ptr<ZamrelRunFileReader> reader = ZamrelRunFileReader::from_bytes(bytes);
  return *read_all(*reader, std::string());
}
