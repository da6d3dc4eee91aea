#pragma once

#include <optional>

// A stretch of one plot axis, in its data coordinates.
struct ZamrelSpan {
  double lower = 0;
  double upper = 0;
  double width() const { return upper - lower; }
  bool operator==(const ZamrelSpan& other) const { return lower == other.lower && upper == other.upper; }
};

// The span narrowed (factor below 1) or widened (above 1) around `anchor`,
// which keeps its place in it: a point under the pointer stays under the
// pointer. The width never falls below a billionth of the values' magnitude,
// where the axis could no longer tell its ticks apart. A span, anchor or
// factor that is not finite and positive leaves the span as it is.
ZamrelSpan zoom_span(ZamrelSpan span, double anchor, double factor);

// The zoom factor of `steps` wheel notches: each notch away from the user
// narrows the span to 80 %, each notch towards the user widens it again.
double wheel_zoom_factor(double steps);

// The span moved by `offset` along its axis.
ZamrelSpan shift_span(ZamrelSpan span, double offset);

// Whether a view follows the run: its right edge is at or beyond the newest
// sample, so the next sample would land inside it or past its edge.
bool follows_newest(ZamrelSpan view, double newest);

// The view of the next pass, once the newest sample has moved from `was` to
// `now`: a view that followed the run moves along with it at its width, one
// that shows the past stays where it is. A history that starts over (`now`
// before `was`) moves no view.
ZamrelSpan roll_span(ZamrelSpan view, double was, double now);

// The value extent of what a line has inside a span of keys, when it has
// anything there.
using ZamrelExtent = std::optional<ZamrelSpan>;
