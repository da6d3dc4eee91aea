#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>
#include <cstddef>
#include <memory>
#include <vector>

#include "samples/zamrel_history_cursor.h"

// The window's copy of one history, in the form a graph line draws from.
// Grows by a quarter at a time, so a long run carries little spare capacity.
class ZamrelGraphData : public QCPGraphDataContainer {
 public:
  // Appends samples whose times do not decrease.
  void append_sorted(const std::vector<double>& time, const std::vector<double>& value);
};

// Keeps the window's copy of one sensor's history exactly equal to it while
// copying only what arrived since the last pass (see ZamrelHistoryCursor).
// The copy outlives plot lines: a re-layout makes a new line, which the
// next pass with samples shows the whole copy on. It also keeps the exact
// data limits, so a pass never rescans the history.
class ZamrelSeriesFeed {
 public:
  // Where the copy stands; its copy_new runs with the manager's lock held.
  ZamrelHistoryCursor& cursor() { return cursor_; }
  // Without the lock: appends the chunk to the copy and shows the copy on
  // `line`; a new record without samples empties the copy but not the line.
  // True when what the line shows changed.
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
  ZamrelHistoryCursor cursor_;
  QSharedPointer<ZamrelGraphData> copy_;
  double min_value_ = 0, max_value_ = 0;
};
