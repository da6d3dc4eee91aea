#pragma once

#include <qcustomplot.h>

// Axis limits for data that runs from `lo` to `hi`: a 5 % margin on both
// sides, and a small span around a single value. Whatever the values, the
// result is a range the plot accepts and can draw ticks for: magnitudes
// beyond what it shows are clamped, and spans too narrow to tell apart from
// the values' own rounding are widened.
QCPRange zamrel_axis_range(double lo, double hi);
