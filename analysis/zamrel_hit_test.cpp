#include "analysis/zamrel_hit_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The best point so far, compared as the full scan compares: nearer wins,
// and at equal distance the earlier point in scan order.
struct Best {
  double distance;
  bool found = false;
  std::size_t candidate = 0;
  std::size_t index = 0;

  void offer(double d, std::size_t c, std::size_t k) {
    if (d < distance || (found && d == distance && std::make_pair(c, k) < std::make_pair(candidate, index))) {
      distance = d;
      found = true;
      candidate = c;
      index = k;
    }
  }
  std::optional<ZamrelHit> result() const {
    if (!found) return std::nullopt;
    return ZamrelHit{candidate, index, distance};
  }
};

double pixel_distance(double ax, double ay, double bx, double by) {
  const double dx = ax - bx, dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

void scan_points(const ZamrelHitCandidate& c, std::size_t which, std::size_t first, std::size_t end, double px,
                 double py, Best& best) {
  c.points.for_each(first, end, [&](std::size_t k, double data_x, double data_y) {
    const double x = c.x_map.to_pixel(data_x);
    if (!(x >= c.x_from && x <= c.x_to)) return;
    best.offer(pixel_distance(x, c.y_map.to_pixel(data_y), px, py), which, k);
  });
}

// No point inside `box` is nearer to (px, py) than this. Each step rounds
// monotonically, so the bound holds for the distances as computed, not only
// for exact ones.
double lower_bound(const ZamrelHitCandidate& c, const ZamrelBounds& box, double px, double py) {
  const double x0 = c.x_map.to_pixel(box.x_lo), x1 = c.x_map.to_pixel(box.x_hi);
  const double y0 = c.y_map.to_pixel(box.y_lo), y1 = c.y_map.to_pixel(box.y_hi);
  const double left = std::min(x0, x1), right = std::max(x0, x1);
  // Wholly beside the shown pixels: nothing in it can be hit.
  if (right < c.x_from || left > c.x_to) return std::numeric_limits<double>::infinity();
  const double top = std::min(y0, y1), bottom = std::max(y0, y1);
  const double dx = px < left ? left - px : (px > right ? px - right : 0.0);
  const double dy = py < top ? top - py : (py > bottom ? py - bottom : 0.0);
  const double d = std::sqrt(dx * dx + dy * dy);
  return std::isnan(d) ? 0.0 : d;  // unknown: the box must be searched
}

void search(const ZamrelHitCandidate& c, std::size_t which, std::size_t level, std::size_t first, std::size_t end,
            double px, double py, Best& best) {
  constexpr std::size_t kFan = ZamrelPointIndex::kFanout;
  static_assert(ZamrelPointIndex::Level::kBlockSize % kFan == 0, "a parent's boxes never straddle two blocks");
  // The boxes of one parent are kFan at most, side by side in one block of
  // the level (kFan divides the block size).
  const ZamrelBounds* boxes = &c.index->levels()[level][first];
  std::array<std::pair<double, std::size_t>, kFan> order;
  std::size_t count = 0;
  for (std::size_t b = first; b < end; ++b) {
    const ZamrelBounds& box = boxes[b - first];
    if (box.empty()) continue;
    const double bound = lower_bound(c, box, px, py);
    if (!(bound > best.distance)) order[count++] = {bound, b};
  }
  // Nearest boxes first: the best point shrinks fast and prunes the rest.
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
  for (std::size_t n = 0; n < count; ++n) {
    const auto& [bound, b] = order[n];
    if (bound > best.distance) break;
    if (level == 0) {
      scan_points(c, which, b * kFan, std::min(c.points.size, (b + 1) * kFan), px, py, best);
    } else if (level == 1 && !c.index->levels()[0].holds(b * kFan)) {
      // Old points keep no boxes of their own blocks: the box's points are
      // read, which gives the answer their boxes would.
      scan_points(c, which, b * kFan * kFan, std::min(c.points.size, (b + 1) * kFan * kFan), px, py, best);
    } else {
      const std::size_t below = c.index->levels()[level - 1].size();
      search(c, which, level - 1, b * kFan, std::min(below, (b + 1) * kFan), px, py, best);
    }
  }
}

}  // namespace

std::optional<ZamrelHit> nearest_point_scan(const std::vector<ZamrelHitCandidate>& candidates, double px, double py,
                                            double limit) {
  Best best{limit};
  for (std::size_t c = 0; c < candidates.size(); ++c)
    scan_points(candidates[c], c, 0, candidates[c].points.size, px, py, best);
  return best.result();
}

std::optional<ZamrelHit> nearest_point(const std::vector<ZamrelHitCandidate>& candidates, double px, double py,
                                       double limit) {
  Best best{limit};
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const ZamrelHitCandidate& candidate = candidates[c];
    const bool indexed =
        candidate.index && candidate.index->size() == candidate.points.size && !candidate.index->levels().empty();
    if (!indexed) {
      scan_points(candidate, c, 0, candidate.points.size, px, py, best);
      continue;
    }
    const std::size_t top = candidate.index->levels().size() - 1;
    search(candidate, c, top, 0, candidate.index->levels()[top].size(), px, py, best);
  }
  return best.result();
}
