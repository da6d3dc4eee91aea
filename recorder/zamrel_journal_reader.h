#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recorder/zamrel_journal_stream.h"
#include "sensors/zamrel_sensor.h"

// A run journal as read back. Lines that are not what a journal holds (a
// half-written last line above all, which a crash leaves) are skipped and
// counted, never taken for samples.
struct ZamrelJournal {
  struct Sensor {
    std::string id;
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
  std::string start;  // as written: local time with its UTC offset
  std::vector<Sensor> sensors;  // in the order of their first declaration
  bool ended_cleanly = false;
  std::uint64_t samples = 0;
  std::uint64_t skipped_lines = 0;

  // The first sensor of the type, as the window's views and export use.
  const Sensor* first(const std::string& type) const;
};

// How a journal is read.
struct ZamrelJournalReading {
  // False: the samples are counted, not kept (the histories stay empty).
  bool keep_samples = true;
  // Asked between reads of the file: true stops the reading.
  std::function<bool()> stop;
};

// Reads the journal at `path`, a regular file only, as a stream: the memory
// it takes follows the samples it keeps, never the file's size. nullopt when
// `how.stop` stopped it. Throws std::runtime_error, naming the file, when it
// is no regular file (a FIFO, a device, a folder), cannot be read or is no
// run journal.
std::optional<ZamrelJournal> read_journal(const std::string& path, const ZamrelJournalReading& how);
ZamrelJournal read_journal(const std::string& path);
// The same from a stream of its records (the reasons thrown do not name the file).
std::optional<ZamrelJournal> read_journal(ZamrelJournalStream& stream, bool keep_samples);
// The same from the journal's text.
ZamrelJournal parse_journal(const std::string& text);

// A value in `unit` in the unit the histories and workbooks use (V for a
// Voltage sensor, mA for a Current sensor); nullopt for a unit it does not know.
std::optional<double> to_standard_unit(double value, const std::string& unit);
