#include "analysis/zamrel_view_span.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNotchFactor = 0.8;
// Below this fraction of the values' magnitude an axis cannot label its ticks apart.
constexpr double kLeastRelativeWidth = 1e-9;
constexpr double kLeastWidth = 1e-12;
// Rounding in a view that was moved along with the run must not make it
// lose the newest sample.
constexpr double kEdgeTolerance = 1e-9;

bool finite(const ZamrelSpan& span) { return std::isfinite(span.lower) && std::isfinite(span.upper); }

}  // namespace

ZamrelSpan zoom_span(ZamrelSpan span, double anchor, double factor) {
  if (!finite(span) || span.width() <= 0 || !std::isfinite(anchor) || !std::isfinite(factor) || factor <= 0) {
    return span;
  }
  const double magnitude = std::max({std::abs(span.lower), std::abs(span.upper), std::abs(anchor)});
  const double least = std::max(magnitude * kLeastRelativeWidth, kLeastWidth);
  const double width = span.width();
  double scaled = width * factor;
  if (scaled < least) scaled = std::min(least, width);  // never wider by zooming in
  if (!std::isfinite(scaled)) return span;
  const double f = scaled / width;
  return {anchor - (anchor - span.lower) * f, anchor + (span.upper - anchor) * f};
}

double wheel_zoom_factor(double steps) { return std::isfinite(steps) ? std::pow(kNotchFactor, steps) : 1.0; }

ZamrelSpan shift_span(ZamrelSpan span, double offset) { return {span.lower + offset, span.upper + offset}; }

bool follows_newest(ZamrelSpan view, double newest) {
  return view.upper >= newest - kEdgeTolerance * std::max(view.width(), 0.0);
}

ZamrelSpan roll_span(ZamrelSpan view, double was, double now) {
  if (!(now > was) || !std::isfinite(now) || !follows_newest(view, was)) return view;
  return shift_span(view, now - was);
}
