#pragma once

#include <cstddef>
#include <vector>

// A line held as two vectors of equal length, times and values, as a view
// with `size()`, `time(i)` and `value(i)` for the stretch functions. It
// refers to the vectors, which must outlive it.
class ZamrelSampleVectors {
 public:
  ZamrelSampleVectors(const std::vector<double>& time, const std::vector<double>& value) : time_(&time), value_(&value) {}
  std::size_t size() const { return time_->size() < value_->size() ? time_->size() : value_->size(); }
  double time(std::size_t i) const { return (*time_)[i]; }
  double value(std::size_t i) const { return (*value_)[i]; }

 private:
  const std::vector<double>* time_;
  const std::vector<double>* value_;
};
