#pragma once

#include <QString>
#include <QStringView>

// Fixed-point text with `decimals` decimals, independent of the user's
// locale; the sign of a negative value that rounds to zero is kept ("-0.00").
QString format_fixed(double value, int decimals);

// From this magnitude on, a number on the screen is written in exponent
// notation: in fixed-point it would run to hundreds of digits.
constexpr double kExponentFrom = 1e9;

// A number as the window shows it: format_fixed while it rounds to less
// than kExponentFrom in magnitude, else exponent notation with
// `mantissa_decimals` decimals ("-1.0000e+308"). A value that is not finite,
// which in this program only a sum or a difference past the range of a
// double gives, reads as the current language's "out of range".
QString format_number(double value, int decimals, int mantissa_decimals);
inline QString format_number(double value, int decimals) { return format_number(value, decimals, decimals); }

// format_number with its unit after `separator` ("3.3000 V", "1.00e+308V");
// out of range, the text alone, under no unit.
QString format_quantity(double value, int decimals, int mantissa_decimals, QStringView unit,
                        QStringView separator = u" ");
inline QString format_quantity(double value, int decimals, QStringView unit, QStringView separator = u" ") {
  return format_quantity(value, decimals, decimals, unit, separator);
}

// The text of a value that no double holds, in the current language.
QString out_of_range_text();

// The longest text a live value is shown with.
constexpr int kLiveValueChars = 10;

// A live reading: fixed-point with two decimals while that takes at most
// kLiveValueChars characters, else exponent notation with two decimals
// ("3.00e+260"), which says the same in a short form.
QString format_live_value(double value);
