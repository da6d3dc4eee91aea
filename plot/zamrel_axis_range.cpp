#include "plot/zamrel_axis_range.h"

#include <algorithm>
#include <cmath>

namespace {

// A quarter of the largest range the plot takes, so that the margins and
// the span between the limits stay inside it too.
const double kLimit = QCPRange::maxRange / 4;
// Narrower spans leave the tick step below the values' own precision.
constexpr double kRelativeSpan = 1e-12;
const double kAbsoluteSpan = QCPRange::minRange * 1e10;

double clamp_value(double v) { return std::fmax(-kLimit, std::fmin(kLimit, v)); }

}  // namespace

double zamrel_axis_limit() { return kLimit; }

bool beyond_axis_limit(double lo, double hi) { return std::fmax(std::fabs(lo), std::fabs(hi)) > kLimit; }

QCPRange zamrel_axis_range(double lo, double hi) {
  // Values past the limit lie on its edge: the axis then runs from there to
  // zero too, whose ticks are round numbers in a short form ("-2.5e+249").
  const bool beyond = beyond_axis_limit(lo, hi);
  lo = clamp_value(lo);
  hi = clamp_value(hi);
  if (beyond) {
    lo = std::fmin(lo, 0.0);
    hi = std::fmax(hi, 0.0);
  }
  if (lo > hi) std::swap(lo, hi);
  const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(lo) * 0.05, 1e-3);
  QCPRange range(lo - margin, hi + margin);
  const double mid = lo / 2 + hi / 2;
  const double least = std::max(std::abs(mid) * kRelativeSpan, kAbsoluteSpan);
  if (range.size() < least) range = QCPRange(mid - least / 2, mid + least / 2);
  if (!QCPRange::validRange(range)) return QCPRange(0, 1);
  return range;
}
