#pragma once

#include <QString>

// Fixed-point text with `decimals` decimals, independent of the user's
// locale; the sign of a negative value that rounds to zero is kept ("-0.00").
QString format_fixed(double value, int decimals);
