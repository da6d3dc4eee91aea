#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

// Finds, for each of a series of times, the sample of a time-ordered line
// whose time is nearest: the smallest |time(j) - t| as computed in double
// precision, and among equal distances the smallest j. It walks on from where
// the previous lookup ended, so pairing two lines costs their summed length;
// a time below the previous one starts the walk again from the front.
//
// `Samples` is any view of a line with `size()` and `time(i)`, times not
// decreasing; it is kept by value, so a view that refers to the samples must
// outlive this object, and the samples must not change while it is used.
template <class Samples>
class ZamrelNearestTime {
 public:
  explicit ZamrelNearestTime(Samples samples) : samples_(std::move(samples)) {}

  // The index of the nearest sample; nothing when the line is empty.
  std::optional<std::size_t> nearest(double t) {
    const std::size_t n = samples_.size();
    if (n == 0) return std::nullopt;
    if (previous_ && t < *previous_) next_ = run_start_ = 0;
    previous_ = t;
    while (next_ < n && time(next_) < t) {
      if (next_ == 0 || time(next_) != time(next_ - 1)) run_start_ = next_;
      ++next_;
    }
    // The nearest is the first sample of the last time below t, or the first
    // sample at or after t; every other sample is at least as far away.
    std::size_t best = next_ < n ? next_ : run_start_;
    if (next_ > 0 && next_ < n && !(std::fabs(time(next_) - t) < std::fabs(time(run_start_) - t))) best = run_start_;
    // Distances of different times can round to the same double; the earlier
    // sample wins those too.
    const double distance = std::fabs(time(best) - t);
    while (best > 0 && std::fabs(time(best - 1) - t) == distance) --best;
    return best;
  }

 private:
  double time(std::size_t i) const { return samples_.time(i); }

  Samples samples_;
  std::size_t next_ = 0;       // first sample at or after the previous time
  std::size_t run_start_ = 0;  // first sample with the time of sample next_ - 1
  std::optional<double> previous_;
};

// A line's times held in a vector, as a view for ZamrelNearestTime.
class ZamrelTimeVector {
 public:
  explicit ZamrelTimeVector(const std::vector<double>& times) : times_(&times) {}
  std::size_t size() const { return times_->size(); }
  double time(std::size_t i) const { return (*times_)[i]; }

 private:
  const std::vector<double>* times_;
};
