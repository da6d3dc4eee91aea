#pragma once

#include <cstddef>

#include "sensors/zamrel_block_list.h"

// A sensor's samples: two parallel lists of equal length, in fixed blocks
// that never move. A copy shares the blocks (see ZamrelBlockList), so the
// views read a history taken under the manager's lock in place after it.
struct DataHistory {
  ZamrelBlockList<double> time;   // seconds since the start of the run
  ZamrelBlockList<double> value;  // volts or milliamperes, whatever the board reports in
};

// A history read as samples: size(), time(i) and value(i), the accessor that
// pure functions over samples take. The history must outlive it.
class ZamrelHistorySamples {
 public:
  explicit ZamrelHistorySamples(const DataHistory& history) : history_(&history) {}
  std::size_t size() const { return history_->time.size(); }
  double time(std::size_t i) const { return history_->time[i]; }
  double value(std::size_t i) const { return history_->value[i]; }

 private:
  const DataHistory* history_;
};
