#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "sensors/zamrel_sensor.h"

class QCPGraph;

// New samples of one history, copied under the manager's lock.
struct SeriesChunk {
  bool restart = false;  // the line starts over from these samples
  std::vector<double> time;
  std::vector<double> value;
};

// Keeps one plot line exactly equal to one sensor's history while copying
// only what arrived since the last pass: histories only grow within a run,
// and a new record (a scan) or a shorter history makes the feed start over.
// Also keeps the exact data limits, so a pass never rescans the history.
class ZamrelSeriesFeed {
 public:
  // With the manager's lock held. A missing sensor, or one without samples,
  // leaves the line as it is.
  void copy_new(const std::shared_ptr<ZamrelSensor>& sensor, SeriesChunk& out);
  // Without the lock: appends the chunk to the line (already sorted by time).
  void apply(QCPGraph* line, const SeriesChunk& chunk);
  // The line was emptied (a re-layout): the next pass copies everything.
  void reset();

  bool empty() const { return count_ == 0; }
  double first_time() const { return first_time_; }
  double last_time() const { return last_time_; }
  double min_value() const { return min_value_; }
  double max_value() const { return max_value_; }

 private:
  std::weak_ptr<ZamrelSensor> source_;
  std::size_t copied_ = 0;  // samples of source_ already copied
  std::size_t count_ = 0;   // samples on the line
  double first_time_ = 0, last_time_ = 0, min_value_ = 0, max_value_ = 0;
};
