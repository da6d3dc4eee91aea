#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>
#include <cstddef>
#include <memory>
#include <vector>

#include "sensors/zamrel_sensor.h"

// The window's copy of one history, in the form a graph line draws from.
// Grows by a quarter at a time, so a long run carries little spare capacity.
class ZamrelGraphData : public QCPGraphDataContainer {
 public:
  // Appends samples whose times do not decrease.
  void append_sorted(const std::vector<double>& time, const std::vector<double>& value);
};

// New samples of one history, copied under the manager's lock.
struct SeriesChunk {
  bool has_samples = false;  // the sensor exists and has samples
  bool restart = false;      // the copy starts over from these samples
  std::vector<double> time;
  std::vector<double> value;
};

// Keeps the window's copy of one sensor's history exactly equal to it while
// copying only what arrived since the last pass: histories only grow within
// a run, and a new record (a scan) or a shorter history makes the copy start
// over. The copy outlives plot lines: a re-layout makes a new line, which the
// next pass with samples shows the whole copy on. It also keeps the exact
// data limits, so a pass never rescans the history.
class ZamrelSeriesFeed {
 public:
  // With the manager's lock held. A missing sensor, or one without samples,
  // leaves everything as it is.
  void copy_new(const std::shared_ptr<ZamrelSensor>& sensor, SeriesChunk& out);
  // Without the lock: appends the chunk to the copy and shows the copy on
  // `line`. True when what the line shows changed.
  bool apply(QCPGraph* line, const SeriesChunk& chunk);
  // A run reset: the next pass copies everything anew.
  void reset();

  // The copy, shared with the line and with the table rows made from it.
  QSharedPointer<ZamrelGraphData> data() const { return copy_; }
  std::size_t size() const { return copy_ ? static_cast<std::size_t>(copy_->size()) : 0; }
  bool empty() const { return size() == 0; }
  double first_time() const { return copy_->constBegin()->key; }
  double last_time() const { return (copy_->constEnd() - 1)->key; }
  double min_value() const { return min_value_; }
  double max_value() const { return max_value_; }

 private:
  std::weak_ptr<ZamrelSensor> source_;
  std::size_t copied_ = 0;  // samples of source_ in the copy
  QSharedPointer<ZamrelGraphData> copy_;
  double min_value_ = 0, max_value_ = 0;
};
