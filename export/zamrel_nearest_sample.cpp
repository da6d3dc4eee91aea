#include "export/zamrel_nearest_sample.h"

#include <cmath>

std::optional<std::size_t> ZamrelNearestSample::nearest(double t) {
  const std::vector<double>& c = times_;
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
