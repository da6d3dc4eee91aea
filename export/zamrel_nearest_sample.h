#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Finds, for each of a series of times, the sample of a time-ordered history
// whose time is nearest: the smallest |time[j] - t| as computed in double
// precision, and among equal distances the smallest j. It walks on from where
// the previous lookup ended, so pairing two histories costs their summed
// length; a time below the previous one starts the walk again from the front.
// The history must outlive this object and not change while it is used.
class ZamrelNearestSample {
 public:
  explicit ZamrelNearestSample(const std::vector<double>& times) : times_(times) {}

  // The index of the nearest sample; nothing when the history is empty.
  std::optional<std::size_t> nearest(double t);

 private:
  const std::vector<double>& times_;
  std::size_t next_ = 0;       // first sample at or after the previous time
  std::size_t run_start_ = 0;  // first sample with the time of sample next_ - 1
  std::optional<double> previous_;
};
