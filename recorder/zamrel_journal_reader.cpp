/*
 * Gathers the records of a ZamrelRunFileReader into one ZamrelJournal. Both read_journal() and
 * parse_journal() end in read_all(), which takes records in file order until the reader ends, is
 * stopped or fails, or until samples fail their checks. Samples arrive in one of two ways: copied
 * from the record's own vectors, or, when the reader leaves them in the file, through
 * take_in_place(), which maps or reads them by descriptor. A stop gives nullopt, a read error
 * throws, and damage keeps what came before it and sets `cut`.
 */
#include "recorder/zamrel_journal_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "recorder/zamrel_run_file_reader.h"
#include "runfile/zamrel_file_map.h"
#include "runfile/zamrel_run_file_format.h"

namespace {

// The index of the first sample a unit applies to. A record without one of its own means the next
// sample to be added: after 500 samples, that is 500.
std::size_t from_of(const ZamrelRunRecord& record, const ZamrelJournal::Sensor& s) {
  return record.has_from ? static_cast<std::size_t>(record.from) : s.history.time.size();
}

// pread leaves the offset of the reader's descriptor where it was. A short read is continued; an
// error or the end of the file before `n` doubles gives false, with `out` only partly filled.
bool pread_doubles(int fd, std::uint64_t offset, std::size_t n, std::vector<double>& out) {
  out.resize(n);
  auto* into = reinterpret_cast<char*>(out.data());
  std::size_t got = 0;
  while (got < n * sizeof(double)) {
    const ssize_t r = ::pread(fd, into + got, n * sizeof(double) - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

// The samples of an extent that the file keeps in place, added to `history`:
// a full one that starts a history block is mapped and its checks are read
// through the map, so that it takes no anonymous memory; any other is read.
// Gives how many samples held their checks (those of the newest commit
// that does), 0 when none.
std::size_t take_in_place(int fd, const ZamrelRunRecord& record, DataHistory& history, std::uint64_t& mapped) {
  using List = ZamrelBlockList<double>;
  const ZamrelRunRecord::InPlace& at = record.in_place;
  // The times fill the front of the extent and the values start after room for `capacity` times,
  // not after the `count` written: with room at 4096 and a capacity of 1000, the values begin at
  // 12096.
  const std::uint64_t values = at.room + 8 * std::uint64_t{at.capacity};
  std::vector<double> time;
  std::vector<double> value;
  for (const ZamrelRunRecord::InPlace::Fill& fill : at.fills) {
    const std::size_t n = fill.count;
    // One map serves both columns only when the extent is exactly one block, since the values then
    // follow the times directly and 16 * n bytes cover both. The history must stand at a block
    // boundary to take a whole block, and a file can be mapped only from a page boundary.
    if (n == List::kBlockSize && at.capacity == List::kBlockSize && history.time.size() % List::kBlockSize == 0 &&
        at.room % ZamrelFileMap::page_size() == 0) {
      // When the map cannot be made or a check fails, the same fill is still tried by reading
      // below.
      if (std::shared_ptr<const ZamrelFileMap> map = ZamrelFileMap::map(fd, at.room, 16 * n)) {
        const unsigned char* bytes = map->data();
        if (zamrel_run_file::crc32(0, bytes, 8 * n) == fill.time_check &&
            zamrel_run_file::crc32(0, bytes + 8 * n, 8 * n) == fill.value_check) {
          // Both blocks share the one map, so it lives until the last of them lets go.
          history.time.append_kept(reinterpret_cast<const double*>(bytes), map);
          history.value.append_kept(reinterpret_cast<const double*>(bytes + 8 * n), map);
          mapped += n;
          return n;
        }
      }
    }
    // Both columns are read and checked before either is appended, so that the two histories keep
    // the same length; a fill that fails gives way to the next in the list.
    if (!pread_doubles(fd, at.room, n, time) || !pread_doubles(fd, values, n, value)) continue;
    if (zamrel_run_file::crc32(0, time.data(), 8 * n) != fill.time_check ||
        zamrel_run_file::crc32(0, value.data(), 8 * n) != fill.value_check) {
      continue;
    }
    history.time.append(time.begin(), time.end());
    history.value.append(value.begin(), value.end());
    return n;
  }
  return 0;
}

std::optional<ZamrelJournal> read_all(ZamrelRunFileReader& reader, const std::string& path, bool map,
                                      const std::function<void(std::uint64_t)>& samples_read = {}) {
  using Kind = ZamrelRunRecord::Kind;
  ZamrelJournal journal;
  ZamrelRunRecord record;
  // keep_in_place() is asked before the first record, and not at all when the caller wants no
  // maps.
  const bool in_place = map && reader.keep_in_place();
  std::optional<ZamrelRunCut> cut_here;
  while (!cut_here) {
    const ZamrelRunFileReader::Next next = reader.next(record);
    if (next == ZamrelRunFileReader::Next::stopped) return std::nullopt;
    if (next == ZamrelRunFileReader::Next::failed) {
      const std::string why = std::strerror(reader.read_error());
      // parse_journal() passes an empty path, and then the bare reason is thrown.
      throw std::runtime_error(path.empty() ? why : "Cannot read the journal " + path + ": " + why);
    }
    if (next == ZamrelRunFileReader::Next::end) break;
    switch (record.kind) {
      case Kind::sensor: {
        // Only the first declaration sets the id, uuid and type; a later one for the same index
        // changes the port and may add a board unit.
        if (record.sensor >= journal.sensors.size()) {
          journal.sensors.resize(record.sensor + 1);
          journal.sensors[record.sensor].id = record.declared.id();
          journal.sensors[record.sensor].uuid = record.declared.uuid;
          journal.sensors[record.sensor].type = record.declared.type;
        }
        ZamrelJournal::Sensor& s = journal.sensors[record.sensor];
        s.port = record.declared.port;
        if (!record.declared.board_unit.empty()) {
          s.board_units.push_back({from_of(record, s), record.declared.board_unit});
        }
        break;
      }
      case Kind::board_unit: {
        ZamrelJournal::Sensor& s = journal.sensors.at(record.sensor);
        s.board_units.push_back({from_of(record, s), record.board_unit});
        break;
      }
      case Kind::samples: {
        DataHistory& history = journal.sensors.at(record.sensor).history;
        if (in_place && record.in_place.capacity > 0) {
          // Samples that held their checks are kept and counted even when they are too few: if
          // 1000 were promised and an older fill of 600 holds, the 600 stay and the loop ends
          // after this record.
          const std::size_t n = take_in_place(reader.fd(), record, history, journal.mapped_samples);
          journal.samples += n;
          // Fewer than the file promised: what follows would not be in order.
          if (n < record.count) cut_here = ZamrelRunCut{record.in_place.room, "damaged"};
          if (samples_read) samples_read(journal.samples);
          break;
        }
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
        // This does not leave the loop: reading goes on until next() itself reports the end.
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
  // A cut found here comes first, as the checks of samples in place are made in take_in_place().
  journal.cut = cut_here ? cut_here : reader.cut();
  return journal;
}

}  // namespace

// The pointer is into `sensors` and holds only while that vector is unchanged; nullptr when no
// sensor has the type.
const ZamrelJournal::Sensor* ZamrelJournal::first(const std::string& type) const {
  for (const Sensor& s : sensors) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

std::optional<ZamrelJournal> read_journal(const std::string& path, const ZamrelJournalReading& how) {
  ZamrelRunFileReader reader(path, how.stop);
  return read_all(reader, path, how.map, how.samples_read);
}

// The dereference relies on the empty `stop`: read_all() gives nullopt only for a stopped reader.
ZamrelJournal read_journal(const std::string& path) { return *read_journal(path, ZamrelJournalReading{}); }

// With mapping off, the samples come through the record's vectors.
ZamrelJournal parse_journal(const std::string& bytes) {
  const std::unique_ptr<ZamrelRunFileReader> reader = ZamrelRunFileReader::from_bytes(bytes);
  return *read_all(*reader, std::string(), false);
}
