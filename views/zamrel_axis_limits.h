#pragma once

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Axis limits with a 5 % margin; a single value gets a small span around it.
inline QCPRange padded_range(double lo, double hi) {
  const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(lo) * 0.05, 1e-3);
  return QCPRange(lo - margin, hi + margin);
}

// The smallest and largest of the values added.
struct ZamrelDataLimits {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return lo > hi; }
};
