#pragma once

#include <cmath>
#include <cstddef>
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
