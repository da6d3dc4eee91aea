#pragma once

#include <qcustomplot.h>

#include <cstddef>

// A graph line's data as a view with `size()`, `time(i)` and `value(i)` for
// the stretch functions, read in place. The data must not change while the
// view is used (the UI thread's own copy, between two refresh passes).
class ZamrelGraphSamples {
 public:
  explicit ZamrelGraphSamples(const QCPGraphDataContainer* data)
      : first_(data && !data->isEmpty() ? &*data->constBegin() : nullptr),
        size_(data ? static_cast<std::size_t>(data->size()) : 0) {}
  std::size_t size() const { return size_; }
  double time(std::size_t i) const { return first_[i].key; }
  double value(std::size_t i) const { return first_[i].value; }

 private:
  const QCPGraphData* first_;
  std::size_t size_;
};
