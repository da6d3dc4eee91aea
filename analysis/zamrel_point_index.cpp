/*
 * Keeps a tree of bounding boxes over a growing list of points. extend works upwards, level 0 from
 * the points and higher levels from the boxes below, and redoes only what the new points can have
 * changed. Old boxes of level 0 are let go on the way, so level 1 goes back to the points where
 * those are gone.
 */
#include "analysis/zamrel_point_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Lows above highs, so the first point sets all four; a block of nothing but NaN points stays like
// this and counts as empty().
constexpr ZamrelBounds kEmpty{kInf, -kInf, kInf, -kInf};

void widen(ZamrelBounds& b, const ZamrelBounds& other) {
  if (other.empty()) return;
  b.x_lo = std::min(b.x_lo, other.x_lo);
  b.x_hi = std::max(b.x_hi, other.x_hi);
  b.y_lo = std::min(b.y_lo, other.y_lo);
  b.y_hi = std::max(b.y_hi, other.y_hi);
}

ZamrelBounds block_bounds(const ZamrelPointSpan& points, std::size_t first, std::size_t end) {
  ZamrelBounds b = kEmpty;
  points.for_each(first, end, [&](std::size_t, double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return;
    b.x_lo = std::min(b.x_lo, x);
    b.x_hi = std::max(b.x_hi, x);
    b.y_lo = std::min(b.y_lo, y);
    b.y_hi = std::max(b.y_hi, y);
  });
  return b;
}

std::size_t blocks_for(std::size_t count) {
  return (count + ZamrelPointIndex::kFanout - 1) / ZamrelPointIndex::kFanout;
}

}  // namespace

bool ZamrelPointIndex::operator==(const ZamrelPointIndex& o) const {
  if (size_ != o.size_ || leaf_points_ != o.leaf_points_ || levels_.size() != o.levels_.size()) return false;
  for (std::size_t l = 0; l < levels_.size(); ++l) {
    const Level &a = levels_[l], &b = o.levels_[l];
    if (a.size() != b.size() || a.first_kept() != b.first_kept()) return false;
    for (std::size_t k = a.first_kept(); k < a.size(); ++k) {
      // Compares bits, so 0.0 and -0.0 differ here although == calls them equal.
      if (std::memcmp(&a[k], &b[k], sizeof(ZamrelBounds)) != 0) return false;
    }
  }
  return true;
}

void ZamrelPointIndex::clear() {
  size_ = 0;
  levels_.clear();
}

void ZamrelPointIndex::extend(const ZamrelPointSpan& points) {
  // A changed keep_leaves also waits here until points are added.
  if (points.size <= size_) return;
  // The last block of each level may have been partial; it is made again.
  std::size_t dirty = size_ / kFanout;
  std::size_t below = points.size;  // entries of the level under the one being built
  std::size_t keep_from = 0;        // the first box of level 0 kept
  for (std::size_t level = 0;; ++level) {
    if (levels_.size() <= level) levels_.emplace_back();
    Level& boxes = levels_[level];
    const std::size_t count = blocks_for(below);
    // With 200 blocks and 100 to keep, (200 - 100) / 64 * 64 gives 64: boxes 64 to 199 stay, a few
    // more than asked for.
    if (level == 0) {
      // Whole parents' worth, so that a box of level 1 has all its boxes
      // below or none.
      const std::size_t kept = leaf_points_ / kFanout + (leaf_points_ % kFanout != 0 ? 1 : 0);
      // The top level is kept whole.
      keep_from = count > kFanout && count > kept ? (count - kept) / kFanout * kFanout : 0;
      if (boxes.size() < keep_from) boxes.skip_to(keep_from);
    }
    // A level that has just appeared is built whole.
    const std::size_t start = std::max(std::min(dirty, boxes.size()), boxes.first_kept());
    for (std::size_t b = start; b < count; ++b) {
      const std::size_t first = b * kFanout, end = std::min(below, first + kFanout);
      ZamrelBounds box = kEmpty;
      if (level == 0) {
        box = block_bounds(points, first, end);
      } else if (level == 1 && !levels_[0].holds(first)) {
        // The first box below answers for its whole group, as level 0 is cut at multiples of
        // kFanout. Box 0 then reads points 0 to 4095.
        box = block_bounds(points, first * kFanout, std::min(points.size, end * kFanout));
      } else {
        for (std::size_t c = first; c < end; ++c) widen(box, levels_[level - 1][c]);
      }
      if (b < boxes.size()) {
        boxes.set(b, box);
      } else {
        boxes.push_back(box);
      }
    }
    if (level == 0) boxes.release_before(keep_from);
    // 5000 points make 79 boxes, then 2, so level 1 is the top.
    if (count <= kFanout) {
      levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(level + 1), levels_.end());
      break;
    }
    below = count;
    // Growing from 10000 points starts at box 156 of level 0, then at box 156 / 64 = 2 of level 1,
    // its parent.
    dirty /= kFanout;
  }
  size_ = points.size;
}
