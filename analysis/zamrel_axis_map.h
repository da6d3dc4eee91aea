#pragma once

// The data-to-pixel transform of one linear plot axis, as plain numbers: the
// axis range and the span of the axes in widget pixels. Computes exactly what
// the plot's own transform computes, so positions found through it agree with
// what is drawn to the last bit.
struct ZamrelAxisMap {
  double lower = 0;
  double upper = 1;
  double origin = 0;  // left edge of a horizontal axis, bottom edge of a vertical one
  double length = 1;  // width or height of the axes in pixels
  bool vertical = false;
  bool reversed = false;

  // Monotone in `value`, also in floating point: the bounds of a set of
  // values map to the bounds of their pixels.
  double to_pixel(double value) const {
    const double fraction = (reversed ? upper - value : value - lower) / (upper - lower);
    return vertical ? origin - fraction * length : fraction * length + origin;
  }
};
