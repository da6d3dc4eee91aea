#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runfile/zamrel_run_record.h"

// The records of one run file of some version, read from its start in the
// order of the file. What run files of every version have in common, so
// that one reader (recorder/zamrel_run_file_reader.h) reads them all.
class ZamrelRunSource {
 public:
  enum class Next { record, end, stopped, failed };
  struct Header {
    int version = 0;
    std::string start;
    std::string program;          // empty when the file does not say
    std::string program_version;  // likewise
  };

  virtual ~ZamrelRunSource() = default;

  virtual const Header& header() const = 0;
  // The next record. With `decode_samples` false a samples record may carry
  // only its count (the file says it without its samples being read).
  // Next::end at the end of what can be read (cut() says whether the file
  // goes on past it), Next::stopped when the stop asked for stopped it,
  // Next::failed when a read failed (read_error()).
  virtual Next next(ZamrelRunRecord& record, bool decode_samples) = 0;
  // After Next::end: where the file stopped being readable, or nullopt when
  // every byte of it was read.
  virtual const std::optional<ZamrelRunCut>& cut() const = 0;
  // The errno of the read that failed, or 0.
  virtual int read_error() const = 0;
  // Version 1: lines skipped as not what a journal holds.
  virtual std::uint64_t skipped_lines() const { return 0; }
};
