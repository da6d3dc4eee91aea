#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runfile/zamrel_run_file_format.h"
#include "runfile/zamrel_run_record.h"

// Encodes a run as a run file (docs/run-file.md): the header first, then a
// block per record. In version 3 each sensor's samples fill an extent, a
// history block's worth of room that is written in place: seal() writes
// what the open extents gained and commits it; a full extent commits by
// itself and the next one opens. In version 2 (kept so that old files stay
// tested) samples wait in an open block per sensor that seal() appends.
// Nothing here touches a file: the writes wait until take() hands them
// over, in the order they must be made. One thread at a time.
class ZamrelRunFileWriter {
 public:
  struct Start {
    std::string start;  // local date and time with its UTC offset
    std::string program;
    std::string program_version;
    std::uint32_t version = zamrel_run_file::kVersion;  // 2 or 3
  };
  // Bytes for the file at `offset`. A write with `sync_after` must reach the
  // disk before any write after it is made: a full extent's last commit,
  // which the next extent's block relies on.
  struct Write {
    std::uint64_t offset = 0;
    std::string bytes;
    bool sync_after = false;
  };
  // An extent that is full and committed: a history block of the sensor,
  // its samples first .. first + kExtentSamples - 1, lies in the file at
  // `room` (the times, then the values).
  struct FullExtent {
    std::size_t sensor = 0;
    std::uint64_t first = 0;
    std::uint64_t room = 0;
    std::uint32_t time_check = 0;
    std::uint32_t value_check = 0;
  };

  explicit ZamrelRunFileWriter(const Start& start);

  // Declares a sensor, or declares it again (its board came back on another
  // port; the same UUID and type keep their number). Gives its number.
  std::size_t sensor(const ZamrelRunSensor& sensor);
  // The sensor's board reports in `unit` from its next sample on.
  void board_unit(std::size_t sensor, const std::string& unit);
  // The next samples of a declared sensor.
  void samples(std::size_t sensor, const double* time, const double* value, std::size_t count);
  void resolution(const ZamrelRunResolution& resolution);
  void event(const ZamrelRunEvent& event);
  void capture(const ZamrelRunCapture& capture);
  void mark(const ZamrelRunMark& mark);
  // A board's figures at the end; before end(), which seals nothing for it.
  void totals(const ZamrelRunTotals& totals);
  // Seals every open block, then writes the end block.
  void end(const ZamrelRunEnd& end);

  // Writes and commits what every sensor gained since its last seal.
  void seal();
  // The writes made since the last take.
  std::vector<Write> take();
  // The extents that became full since the last call.
  std::vector<FullExtent> take_full_extents();
  // The samples given so far.
  std::uint64_t samples_given() const { return samples_given_; }
  // The length of the file once every write so far is made.
  std::uint64_t file_end() const { return end_; }
  std::uint32_t version() const { return version_; }

 private:
  struct Open {
    std::uint64_t total = 0;  // samples of the sensor so far, sealed or not
    std::vector<double> time;  // not yet written
    std::vector<double> value;
    // Version 3: the extent being filled.
    bool has_extent = false;
    std::uint64_t block_at = 0;
    std::uint64_t room = 0;
    std::uint64_t first = 0;
    std::uint32_t committed = 0;
    std::uint32_t time_check = 0;
    std::uint32_t value_check = 0;
    std::uint64_t generation = 0;
  };
  void seal(std::size_t sensor);
  void open_extent(std::size_t sensor);
  void block(zamrel_run_file::Kind kind, std::size_t sensor, const std::string& payload);
  void write(std::uint64_t offset, std::string bytes, bool sync_after = false);

  std::uint32_t version_;
  std::vector<Write> writes_;
  std::uint64_t end_ = 0;
  std::uint32_t sequence_ = 0;
  std::map<std::string, std::size_t> numbers_;  // by sensor id
  std::vector<Open> open_;                      // by sensor number
  std::vector<FullExtent> full_;
  std::uint64_t samples_given_ = 0;
  std::string payload_;  // kept storage
};

// Makes `writes` in `file`, a file's bytes in memory, as a file would take
// them: a write past the end leaves zeros before it.
void apply_writes(std::string& file, const std::vector<ZamrelRunFileWriter::Write>& writes);
