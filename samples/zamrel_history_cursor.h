#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "sensors/zamrel_sensor.h"

// One history as a pass takes it under the manager's mutex: the whole history,
// sharing its blocks (a copy of block pointers, not of samples), and where
// the samples that arrived since the last pass begin in it.
struct SeriesChunk {
  bool has_samples = false;  // the sensor exists and has samples
  bool restart = false;      // the reader starts over: new samples begin at 0
  DataHistory history;       // read in place after the hold; empty without samples
  std::size_t first_new = 0;
  std::size_t new_count() const { return history.time.size() - first_new; }
};

// Where a reader of one sensor's history stands: each call marks what
// arrived since the last one. Histories only grow within a run; a new record
// (a scan), even one without samples yet, or a shorter history makes the
// reader start over.
class ZamrelHistoryCursor {
 public:
  // Within a hold of the link, which ZamrelLinkReader takes. A missing
  // sensor leaves everything as it is and gives an empty chunk.
  void copy_new(const std::shared_ptr<ZamrelSensor>& sensor, SeriesChunk& out) REQUIRES_SHARED(zamrel_link_lock);
  // A run reset: the next call copies everything anew.
  void reset();

 private:
  std::weak_ptr<ZamrelSensor> source_;
  std::size_t copied_ = 0;  // samples of source_ already taken
};
