#pragma once

#include <qcustomplot.h>

// Axis limits for data that runs from `lo` to `hi`: a 5 % margin on both
// sides, and a small span around a single value. Whatever the values, the
// result is a range the plot accepts and can draw ticks for: magnitudes
// beyond what it shows are clamped (the range then reaches zero too), and
// spans too narrow to tell apart from the values' own rounding are widened.
QCPRange zamrel_axis_range(double lo, double hi);

// The largest magnitude an axis shows (2.5e249): the plot takes no range past
// a quarter of QCPRange::maxRange with its margins.
double zamrel_axis_limit();
// Whether values from `lo` to `hi` reach past what any axis can show.
bool beyond_axis_limit(double lo, double hi);
