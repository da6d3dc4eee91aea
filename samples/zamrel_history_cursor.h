#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "sensors/zamrel_sensor.h"

// New samples of one history, copied under the manager's lock.
struct SeriesChunk {
  bool has_samples = false;  // the sensor exists and has samples
  bool restart = false;      // the copy starts over from these samples
  std::vector<double> time;
  std::vector<double> value;
};

// Where a copy of one sensor's history stands: each call copies only what
// arrived since the last one. Histories only grow within a run; a new record
// (a scan), even one without samples yet, or a shorter history makes the
// copy start over.
class ZamrelHistoryCursor {
 public:
  // With the manager's lock held. A missing sensor leaves everything as it
  // is and gives an empty chunk.
  void copy_new(const std::shared_ptr<ZamrelSensor>& sensor, SeriesChunk& out) REQUIRES(zamrel_link_lock);
  // A run reset: the next call copies everything anew.
  void reset();

 private:
  std::weak_ptr<ZamrelSensor> source_;
  std::size_t copied_ = 0;  // samples of source_ already copied
};
