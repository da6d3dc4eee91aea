#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

// The pairing rule itself, over all samples: the smallest distance as
// computed in double precision, the first index on a tie; nothing for an
// empty history.
inline std::optional<std::size_t> brute_nearest(const std::vector<double>& times, double t) {
  std::optional<std::size_t> best;
  for (std::size_t j = 0; j < times.size(); ++j) {
    if (!best || std::fabs(times[j] - t) < std::fabs(times[*best] - t)) best = j;
  }
  return best;
}

// The click's rule over every point of every line, written out on its own:
// the smallest pixel distance below `limit`, as computed in double
// precision; on a tie the earlier line, then the lower index. A point whose
// pixel x lies outside [x_from, x_to], or whose distance is not finite, is
// never the answer. Lines are given as their points' data coordinates and
// the transforms of their axes (anything with to_pixel(value)).
template <class AxisMap>
struct BruteLine {
  const std::vector<double>* x;
  const std::vector<double>* y;
  AxisMap x_map, y_map;
  double x_from = -std::numeric_limits<double>::infinity();
  double x_to = std::numeric_limits<double>::infinity();
};
struct BruteHit {
  std::size_t line, index;
  double distance;
};
template <class AxisMap>
std::optional<BruteHit> brute_nearest_point(const std::vector<BruteLine<AxisMap>>& lines, double px, double py,
                                            double limit) {
  std::optional<BruteHit> best;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const BruteLine<AxisMap>& line = lines[l];
    for (std::size_t k = 0; k < line.x->size(); ++k) {
      const double x = line.x_map.to_pixel((*line.x)[k]), y = line.y_map.to_pixel((*line.y)[k]);
      if (!(x >= line.x_from && x <= line.x_to)) continue;
      const double d = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
      if (!std::isfinite(d) || !(d < (best ? best->distance : limit))) continue;
      best = BruteHit{l, k, d};
    }
  }
  return best;
}
