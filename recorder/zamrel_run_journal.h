#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "recorder/zamrel_sample_tap.h"
#include "runfile/zamrel_run_record.h"
#include "sensors/zamrel_serial_manager.h"

// The journal of one run: a run file of version 2 (docs/run-file.md) in the
// runs folder that gets every sample of the run as it comes. A thread of its
// own copies the new samples in one short hold of the manager's lock per
// pass and writes outside it, so that neither the data thread nor the UI
// thread ever waits for the disk. Each pass seals the blocks it filled,
// writes them and syncs the file, at least every `seal_interval_s`: a crash
// loses at most the samples of that last interval. A capture or an event
// given to it is written by a pass that it starts at once; the boards that
// the link marks lost and found, and the link's marks, go with the samples
// of each pass (a mark at once when write_marks_now() asks for it).
// The file stays locked (flock) while it is written, so that another process
// can tell a journal being written from one whose writer died.
class ZamrelRunJournal {
 public:
  struct Timing {
    double seal_interval_s = 0.5;
  };

  // Creates "<folder>/<local start time>.zrun" (with "_2", "_3", ... when
  // the name is taken) and its header, and starts the writer. Throws
  // std::runtime_error, naming the file and the reason, when it cannot.
  // `log` is called from the writer thread with what went wrong, once.
  ZamrelRunJournal(ZamrelSerialManager& manager, const std::string& folder, std::function<void(std::string)> log,
                   Timing timing);
  ZamrelRunJournal(ZamrelSerialManager& manager, const std::string& folder, std::function<void(std::string)> log)
      : ZamrelRunJournal(manager, folder, std::move(log), Timing{}) {}
  // Ends the journal and waits for the writer.
  ~ZamrelRunJournal();
  ZamrelRunJournal(const ZamrelRunJournal&) = delete;
  ZamrelRunJournal& operator=(const ZamrelRunJournal&) = delete;

  // What the run holds besides samples; each goes to the file at once, from
  // any thread, without waiting for the disk. Ignored after end().
  void capture(const ZamrelRunCapture& capture);
  // The link's marks made since the last pass go to the file by a pass that
  // starts at once (else they go with the next seal).
  void write_marks_now();
  void event(const ZamrelRunEvent& event);
  void resolution(const ZamrelRunResolution& resolution);

  // Takes the samples not yet copied in one hold of the manager's lock and
  // hands them to the writer, which writes them, each board's `totals`, the
  // end block with `how` the run ended, syncs and closes the file, all
  // without the caller. Call once the histories are final (after the data
  // thread's last pass).
  // Idempotent.
  void end(const std::string& how = "stopped", std::vector<ZamrelRunTotals> totals = {});
  // Waits until the writer has closed the file, at most `timeout_s`; true
  // when it has.
  bool wait_closed(double timeout_s);

  const std::string& path() const { return path_; }
  // Samples copied so far.
  std::uint64_t samples() const;

 private:
  struct State;
  void run();

  std::string path_;
  std::shared_ptr<State> state_;
};
