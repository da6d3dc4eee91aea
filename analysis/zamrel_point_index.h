#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "analysis/zamrel_recent_list.h"
#include "sensors/zamrel_block_list.h"

// Points of one plotted object in memory as they are: x and y of point k at
// x[k * stride] and y[k * stride], or, for a history in blocks, at
// (*xs)[k] and (*ys)[k].
struct ZamrelPointSpan {
  const double* x = nullptr;
  const double* y = nullptr;
  std::size_t size = 0;
  std::size_t stride = 1;
  const ZamrelBlockList<double>* xs = nullptr;
  const ZamrelBlockList<double>* ys = nullptr;

  static ZamrelPointSpan of_blocks(const ZamrelBlockList<double>& x, const ZamrelBlockList<double>& y) {
    ZamrelPointSpan span;
    span.size = x.size() < y.size() ? x.size() : y.size();
    span.xs = &x;
    span.ys = &y;
    return span;
  }
  double x_at(std::size_t k) const { return xs ? (*xs)[k] : x[k * stride]; }
  double y_at(std::size_t k) const { return ys ? (*ys)[k] : y[k * stride]; }

  // Points k .. run_end(k) - 1 lie side by side in memory, point k + n at
  // run_x(k)[n * run_stride()]: the whole span, or the rest of a block.
  std::size_t run_end(std::size_t k) const {
    return xs ? std::min(size, ZamrelBlockList<double>::block_end(k)) : size;
  }
  const double* run_x(std::size_t k) const { return xs ? &(*xs)[k] : x + k * stride; }
  const double* run_y(std::size_t k) const { return ys ? &(*ys)[k] : y + k * stride; }
  std::size_t run_stride() const { return xs ? 1 : stride; }

  // Calls f(k, x, y) for points first .. end - 1 in order, a run at a time.
  template <typename F>
  void for_each(std::size_t first, std::size_t end, F&& f) const {
    while (first < end) {
      const std::size_t stop = std::min(end, run_end(first));
      const double *px = run_x(first), *py = run_y(first);
      const std::size_t step = run_stride();
      for (std::size_t k = first; k < stop; ++k, px += step, py += step) f(k, *px, *py);
      first = stop;
    }
  }
};

// Data bounds of a run of points; points with a NaN coordinate are left out,
// since they are never drawn nor hit.
struct ZamrelBounds {
  double x_lo, x_hi, y_lo, y_hi;
  bool empty() const { return !(x_lo <= x_hi); }
};

// A summary of a growing list of points for the hit test: the bounds of each
// block of kFanout points, then of each kFanout blocks, and so on, until one
// level has at most kFanout boxes. A search can then pass over every box
// whose pixels lie farther than the best point found so far.
//
// The boxes of single blocks are kept for the newest points only
// (keep_leaves): below them a search reads the points of a box of the level
// above, kFanout² of them, which answers the same and keeps a long history's
// index at a hundredth of a byte a point.
class ZamrelPointIndex {
 public:
  static constexpr std::size_t kFanout = 64;
  // The newest points whose blocks keep their boxes by default.
  static constexpr std::size_t kLeafPoints = std::size_t{1} << 22;

  // Brings the summary up to date with `points`, whose first `size()` points
  // must be those it summarised before (a list that only grew); otherwise
  // call clear() first.
  void extend(const ZamrelPointSpan& points);
  void clear();
  // How many of the newest points keep their blocks' boxes; takes effect at
  // the next extend (boxes let go of are not made again).
  void keep_leaves(std::size_t points) { leaf_points_ = points; }

  std::size_t size() const { return size_; }
  // The same boxes, to the bit.
  bool operator==(const ZamrelPointIndex& other) const;
  bool operator!=(const ZamrelPointIndex& other) const { return !(*this == other); }
  // levels()[0][b] bounds points b * kFanout ..; levels()[l][b] bounds boxes
  // b * kFanout .. of level l - 1. The last level is the top one. Level 0
  // holds only its newest boxes, from levels()[0].first_kept(), a multiple
  // of kFanout; the levels above hold every box. In blocks, so that growing
  // a level never copies it.
  using Level = ZamrelRecentList<ZamrelBounds>;
  const std::vector<Level>& levels() const { return levels_; }

 private:
  std::size_t size_ = 0;
  std::size_t leaf_points_ = kLeafPoints;
  std::vector<Level> levels_;
};
