#pragma once

#include <cstddef>
#include <vector>

#include "sensors/zamrel_block_list.h"

// A sensor's samples: two parallel lists of equal length, in fixed blocks
// that never move. A copy shares the blocks (see ZamrelBlockList), so the
// views read a history taken under the manager's lock in place after it.
struct DataHistory {
  using Spare = ZamrelBlockList<double>::Spare;

  ZamrelBlockList<double> time;   // seconds since the start of the run
  ZamrelBlockList<double> value;  // volts or milliamperes, whatever the board reports in

  // Spare blocks (see ZamrelBlockList), so that the appender can make them
  // ready off the lock and hand them over under it.
  std::size_t spares_wanted() const { return (time.wants_spare() ? 1 : 0) + (value.wants_spare() ? 1 : 0); }
  void take_spares(std::vector<Spare>& spares) {
    for (ZamrelBlockList<double>* list : {&time, &value}) {
      if (spares.empty()) return;
      if (list->wants_spare()) {
        list->give_spare(std::move(spares.back()));
        spares.pop_back();
      }
    }
  }
};

// A history read as samples: size(), time(i) and value(i), the accessor that
// pure functions over samples take. The history must outlive it. It keeps
// the block it read last for each list: the functions walk the samples in
// order, and a sample is then one read, not a walk through the block table.
// One reader at a time: the kept blocks are its own state.
class ZamrelHistorySamples {
 public:
  explicit ZamrelHistorySamples(const DataHistory& history) : history_(&history) {}
  std::size_t size() const { return history_->time.size(); }
  double time(std::size_t i) const { return time_.at(history_->time, i); }
  double value(std::size_t i) const { return value_.at(history_->value, i); }

 private:
  using List = ZamrelBlockList<double>;
  struct Kept {
    double at(const List& list, std::size_t i) const {
      if (i - first >= List::kBlockSize || !items) {
        first = i / List::kBlockSize * List::kBlockSize;
        items = list.block(i / List::kBlockSize);
      }
      return items[i - first];
    }
    mutable const double* items = nullptr;
    mutable std::size_t first = 0;
  };
  const DataHistory* history_;
  Kept time_, value_;
};
