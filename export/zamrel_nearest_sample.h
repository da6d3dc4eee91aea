#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

// Finds, for each of a series of times, the sample of a time-ordered history
// whose time is nearest: the smallest |time[j] - t| as computed in double
// precision, and among equal distances the smallest j. It walks on from where
// the previous lookup ended, so pairing two histories costs their summed
// length; a time below the previous one starts the walk again from the front.
// `Times` is a list with size() and [] (a vector or a history's block list);
// it must outlive this object and not change while it is used.
template <typename Times = std::vector<double>>
class ZamrelNearestSample {
 public:
  explicit ZamrelNearestSample(const Times& times) : times_(times) {}

  // The index of the nearest sample; nothing when the history is empty.
  std::optional<std::size_t> nearest(double t);

 private:
  const Times& times_;
  std::size_t next_ = 0;       // first sample at or after the previous time
  std::size_t run_start_ = 0;  // first sample with the time of sample next_ - 1
  std::optional<double> previous_;
};

template <typename Times>
std::optional<std::size_t> ZamrelNearestSample<Times>::nearest(double t) {
  const Times& c = times_;
  if (c.empty()) return std::nullopt;
  if (previous_ && t < *previous_) next_ = run_start_ = 0;
  previous_ = t;
  while (next_ < c.size() && c[next_] < t) {
    if (next_ == 0 || c[next_] != c[next_ - 1]) run_start_ = next_;
    ++next_;
  }
  // The nearest is the first sample of the last time below t, or the first
  // sample at or after t; every other sample is at least as far away.
  std::size_t best = next_ < c.size() ? next_ : run_start_;
  if (next_ > 0 && next_ < c.size() && !(std::fabs(c[next_] - t) < std::fabs(c[run_start_] - t))) best = run_start_;
  // Distances of different times can round to the same double; the earlier
  // sample wins those too.
  const double distance = std::fabs(c[best] - t);
  while (best > 0 && std::fabs(c[best - 1] - t) == distance) --best;
  return best;
}
