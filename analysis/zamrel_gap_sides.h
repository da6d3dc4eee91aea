#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/zamrel_gaps.h"
#include "analysis/zamrel_nearest_time.h"

// A board's gaps cut each of its lines into sides: the samples up to the
// first gap's lost time, those from there to the next gap's, and so on.
// What is joined, integrated or paired stays on one side: the samples of
// either side of a gap were never seen together.
//
// A line is any view with `size()` and `time(i)` (and `value(i)` where the
// values are read), times not decreasing, cheap to copy.

// Samples first .. first + size - 1 of a line, as a line of their own.
template <class Samples>
class ZamrelLineSlice {
 public:
  ZamrelLineSlice(const Samples& samples, std::size_t first, std::size_t last)
      : samples_(samples), first_(first), size_(last - first) {}
  std::size_t size() const { return size_; }
  double time(std::size_t i) const { return samples_.time(i + first_); }
  double value(std::size_t i) const { return samples_.value(i + first_); }
  std::size_t first() const { return first_; }

 private:
  Samples samples_;
  std::size_t first_;
  std::size_t size_;
};

// Where each side of the line begins, then its end: side k holds samples
// starts[k] .. starts[k + 1] - 1. A sample at a gap's lost time lies before
// the gap; one gap gives two sides, one of them perhaps empty.
template <class Samples>
std::vector<std::size_t> side_starts(const Samples& samples, const std::vector<ZamrelGap>& gaps) {
  std::vector<std::size_t> starts{0};
  for (const ZamrelGap& gap : gaps) {
    // The first sample after the lost time, by binary search.
    std::size_t lo = starts.back(), hi = samples.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (samples.time(mid) <= gap.lost) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    starts.push_back(lo);
  }
  starts.push_back(samples.size());
  return starts;
}

// The side of the gaps that a time lies on: the number of gaps whose lost
// time is before it.
inline std::size_t side_of(const std::vector<ZamrelGap>& gaps, double t) {
  std::size_t side = 0;
  while (side < gaps.size() && gaps[side].lost < t) ++side;
  return side;
}

// ZamrelNearestTime over the samples on the same side of the gaps as each
// time asked: the nearest sample that no gap separates from it, or none
// when its side has no sample. Times asked in order cost the line's length
// in all, as ZamrelNearestTime's do.
template <class Samples>
class ZamrelNearestOnSide {
 public:
  ZamrelNearestOnSide(Samples samples, std::vector<ZamrelGap> gaps)
      : samples_(std::move(samples)), gaps_(std::move(gaps)), starts_(side_starts(samples_, gaps_)) {}

  // The index of the nearest sample in the whole line.
  std::optional<std::size_t> nearest(double t) {
    const std::size_t side = side_of(gaps_, t);
    if (!walk_ || side != side_) {
      side_ = side;
      walk_.emplace(ZamrelLineSlice<Samples>(samples_, starts_[side], starts_[side + 1]));
    }
    const std::optional<std::size_t> found = walk_->nearest(t);
    if (!found) return std::nullopt;
    return *found + starts_[side];
  }

 private:
  Samples samples_;
  std::vector<ZamrelGap> gaps_;
  std::vector<std::size_t> starts_;
  std::size_t side_ = 0;
  std::optional<ZamrelNearestTime<ZamrelLineSlice<Samples>>> walk_;
};
