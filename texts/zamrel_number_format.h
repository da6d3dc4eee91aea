#pragma once

#include <QString>

// Fixed-point text with `decimals` decimals, independent of the user's
// locale; the sign of a negative value that rounds to zero is kept ("-0.00").
QString format_fixed(double value, int decimals);

// The longest text a live value is shown with.
constexpr int kLiveValueChars = 10;

// A live reading: fixed-point with two decimals while that takes at most
// kLiveValueChars characters, else exponent notation with two decimals
// ("3.00e+260"), which says the same in a short form.
QString format_live_value(double value);
