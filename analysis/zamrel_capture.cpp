#include "analysis/zamrel_capture.h"

#include <algorithm>
#include <cmath>

double mean_of(const std::vector<double>& values) {
  if (values.empty()) return 0;
  const double n = static_cast<double>(values.size());
  double sum = 0;
  bool finite = true;
  for (double v : values) {
    sum += v;
    finite &= std::isfinite(v);
  }
  if (!finite) return sum / n;
  // Rounding can take the quotient a unit past the readings (ten equal
  // readings whose sum rounded up); the mean never lies outside them.
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  if (std::isfinite(sum)) return std::clamp(sum / n, *lo, *hi);
  // Readings near the largest double overflow their sum, not their mean:
  // each is divided first.
  double mean = 0;
  for (double v : values) mean += v / n;
  return std::clamp(mean, *lo, *hi);
}
