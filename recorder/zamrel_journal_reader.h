#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recorder/zamrel_journal_records.h"
#include "runfile/zamrel_run_record.h"
#include "sensors/zamrel_sensor.h"

// A recorded run read back whole, its samples in histories: a run file of
// version 3 or 2 or a CSV journal of version 1 (recorder/zamrel_run_file_reader.h
// reads them all). What a crash cut short is left out, never taken for
// samples. The full extents of a run file of version 3 are not read into
// memory: each history block of them is a read-only map of the file, checked
// when mapped, so that a month of samples costs page cache, not the
// process's own memory; the rest (an extent being filled, older versions) is
// read.
struct ZamrelJournal {
  struct Sensor {
    std::string id;
    std::string uuid;
    std::string type;  // "Voltage", "Current", or what the id ends in
    std::string port;  // as last declared
    DataHistory history;  // in volts or milliamps, whatever unit the board used
    // The board's unit from sample `from` on, in the order the journal gives them.
    struct BoardUnit {
      std::size_t from;
      std::string unit;
    };
    std::vector<BoardUnit> board_units;
  };
  int version = 0;
  std::string start;  // as written: local time with its UTC offset
  std::string program;          // empty in a journal of version 1
  std::string program_version;  // likewise
  std::vector<Sensor> sensors;  // in the order of their first declaration
  std::vector<ZamrelRunResolution> resolutions;
  std::vector<ZamrelRunEvent> events;
  std::vector<ZamrelRunCapture> captures;
  std::vector<ZamrelRunMark> marks;
  std::vector<ZamrelRunTotals> totals;  // each board's figures at the end of a run that wrote them
  bool ended_cleanly = false;
  ZamrelRunEnd end;  // when it ended cleanly
  std::uint64_t samples = 0;
  std::uint64_t skipped_lines = 0;
  std::optional<ZamrelRunCut> cut;  // a run file cut short: where
  std::uint64_t mapped_samples = 0;  // of `samples`, those read through a map of the file

  // The first sensor of the type, as the window's views and export use.
  const Sensor* first(const std::string& type) const;
};

// How a journal is read.
struct ZamrelJournalReading {
  // Asked between reads of the file: true stops the reading.
  std::function<bool()> stop;
  // Told the samples read so far after each block of them.
  std::function<void(std::uint64_t samples)> samples_read;
  // The full extents of a run file of version 3 mapped, not read.
  bool map = true;
};

// Reads the run at `path`, a regular file only, as a stream: the memory it
// takes follows the samples it keeps (those not mapped), never the file's
// size. This is how a run is opened: its histories stay valid after the
// reading, its maps held by their blocks, and nothing else of the file stays
// open. nullopt when
// `how.stop` stopped it. Throws std::runtime_error, naming the file, when it
// is no regular file (a FIFO, a device, a folder), cannot be read or is no
// run file or journal.
std::optional<ZamrelJournal> read_journal(const std::string& path, const ZamrelJournalReading& how);
ZamrelJournal read_journal(const std::string& path);
// The same from the bytes of a file (the reasons thrown do not name a file).
ZamrelJournal parse_journal(const std::string& bytes);
