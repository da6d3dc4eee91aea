#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runfile/zamrel_run_source.h"
#include "runfile/zamrel_run_summary.h"
#include "texts/zamrel_regular_file.h"

class ZamrelJournalStream;
class ZamrelRunBlocks;

// A recorded run opened for reading, whatever its version: a run file of
// version 2 (docs/run-file.md) or a CSV run journal of version 1. It gives
// the records in the order of the file, samples block by block, through a
// buffer of a fixed size, so that what it holds never grows with the file;
// summarize() walks the file for its sensors, boards, counts, events,
// captures, marks and end without keeping samples (a run file of version 2
// is counted from its block headers). A file cut short by a crash gives
// every record before the cut, and cut() says where it is.
// One thread at a time; `stop`, asked before each read of the file, stops
// a walk where it is.
class ZamrelRunFileReader {
 public:
  using Next = ZamrelRunSource::Next;

  // Opens the file at `path`, a regular file only. Throws std::runtime_error,
  // naming the file, when it is no regular file (a FIFO, a device, a folder),
  // cannot be read, is no run file or journal, or is of a newer version.
  explicit ZamrelRunFileReader(const std::string& path, std::function<bool()> stop = {});
  // The same through a file already opened, which the reader then owns.
  ZamrelRunFileReader(ZamrelRegularFile&& file, const std::string& path, std::function<bool()> stop = {});
  // The same over the bytes of a file, kept by the reader; the reasons
  // thrown do not name a file.
  static std::unique_ptr<ZamrelRunFileReader> from_bytes(std::string bytes);
  ~ZamrelRunFileReader();
  ZamrelRunFileReader(const ZamrelRunFileReader&) = delete;
  ZamrelRunFileReader& operator=(const ZamrelRunFileReader&) = delete;

  int version() const { return source_->header().version; }
  const ZamrelRunSource::Header& header() const { return source_->header(); }

  // The next record, its samples decoded, except those a run file of
  // version 3 keeps in place once keep_in_place() said so: their record
  // says where they lie (record.in_place) for a map of the file to read.
  Next next(ZamrelRunRecord& record);
  // Asks for samples in place; false when the file keeps none so (a
  // journal of version 1, a run file of version 2, bytes in memory).
  bool keep_in_place();
  // The file read, or -1 for bytes in memory.
  int fd() const;
  // After next() gave Next::end: where the file stopped being readable, or
  // nullopt when all of it was read.
  const std::optional<ZamrelRunCut>& cut() const { return source_->cut(); }
  // Version 1: the lines skipped as not what a journal holds.
  std::uint64_t skipped_lines() const { return source_->skipped_lines(); }
  // The errno of the read that failed, or 0.
  int read_error() const { return source_->read_error(); }

  // The whole file walked without keeping a sample; next() then starts again
  // from the first record. nullopt when `stop` stopped the walk. Throws
  // std::runtime_error, naming the file, when a read fails.
  std::optional<ZamrelRunSummary> summarize();

  // Without reading the file through: whether the run in it ended cleanly,
  // from its last bytes. False when that cannot be told so.
  static bool ends_cleanly(const ZamrelRegularFile& file);

 private:
  ZamrelRunFileReader() = default;
  // Opens the source afresh from the start of the file.
  void open_source();
  [[noreturn]] void fail_reading(const std::string& what) const;

  std::string path_;  // empty for bytes in memory
  std::function<bool()> stop_;
  std::unique_ptr<ZamrelRegularFile> file_;
  std::string bytes_;
  std::unique_ptr<ZamrelJournalStream> stream_;  // version 1
  std::unique_ptr<ZamrelRunSource> source_;
  ZamrelRunBlocks* blocks_ = nullptr;  // source_ when it is a run file
  bool in_place_ = false;
};
