#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runfile/zamrel_run_file_format.h"
#include "runfile/zamrel_run_record.h"

// Encodes a run as a run file of version 2 (docs/run-file.md): the header
// first, then a block per record. Samples wait in an open block per sensor,
// which seal() closes whatever its fill; a block that reaches
// kSamplesPerBlock closes by itself. Nothing here touches a file: the bytes
// wait until take() hands them over, in the order they must be written.
// One thread at a time.
class ZamrelRunFileWriter {
 public:
  struct Start {
    std::string start;  // local date and time with its UTC offset
    std::string program;
    std::string program_version;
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

  // Seals every open samples block.
  void seal();
  // The bytes made since the last take.
  std::string take();
  // The samples given so far.
  std::uint64_t samples_given() const { return samples_given_; }

 private:
  struct Open {
    std::uint64_t total = 0;  // samples of the sensor so far, sealed or not
    std::vector<double> time;
    std::vector<double> value;
  };
  void seal(std::size_t sensor);
  void block(zamrel_run_file::Kind kind, std::size_t sensor, const std::string& payload);

  std::string out_;
  std::uint32_t sequence_ = 0;
  std::map<std::string, std::size_t> numbers_;  // by sensor id
  std::vector<Open> open_;                      // by sensor number
  std::uint64_t samples_given_ = 0;
  std::string payload_;  // kept storage
};
