#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "recorder/zamrel_journal_reader.h"
#include "samples/zamrel_opened_run.h"

// A run file as the window shows it: the run the views read through the
// link reader, and the same run as its journal holds it, for what is written
// of it (the two share their samples).
struct ZamrelShownFile {
  std::string path;
  std::shared_ptr<const ZamrelJournal> journal;
  std::shared_ptr<const ZamrelOpenedRun> run;
  // Boards, and samples of every sensor.
  std::size_t boards = 0;
  std::uint64_t samples = 0;
  // Its writer held the file when it was read: the run was still being
  // recorded, and the file held what had reached it so far.
  bool being_written = false;
  // The file held no board's figures at the end (a run cut short, a CSV
  // journal, one still being written): the journal's totals were counted
  // from its samples, as the running counters count them, up to its last.
  bool totals_counted = false;
};

// Reads a recorded run (a run file of version 2 or a CSV journal of
// version 1) into what the window shows of it. The one place the window
// reads a run from its file.
class ZamrelRunOpener {
 public:
  // Samples read so far, of `total` (0: not known beforehand).
  using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

  // Any thread. nullopt when `stop` stopped the reading. Throws
  // std::runtime_error, naming the file, when it is no regular file, cannot
  // be read, is no run or of a newer version. A run cut short by a crash
  // gives what was whole of it; its journal says so.
  static std::optional<ZamrelShownFile> open(const std::string& path, const std::function<bool()>& stop,
                                             const Progress& progress);
  // The run `journal` holds, as the views read it (the two share their
  // samples); `path`, the file it was read from.
  static std::shared_ptr<ZamrelOpenedRun> run_of(const std::string& path, const ZamrelJournal& journal);
  // For a journal whose file held no board's figures at the end (a run cut
  // short, a CSV journal, one still being written): each board's figures
  // counted from the samples of `run` (its run_of()), as the running
  // counters count them, never across a gap, up to its last sample or board
  // event. True when it counted some; a journal with figures of its own
  // keeps them.
  static bool count_missing_totals(ZamrelJournal& journal, const ZamrelOpenedRun& run);
};
