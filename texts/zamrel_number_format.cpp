/*
 * Writes doubles as text for the screen. The fixed-point text is made first and then measured,
 * because rounding can add a digit that the value itself does not show; a text that came out too
 * long is written again with an exponent. Values that are not finite are caught before that and
 * read as a text in the current language.
 */
#include "texts/zamrel_number_format.h"

#include <charconv>
#include <cmath>

#include "texts/zamrel_texts.h"

namespace {

QString format_exponent(double value, int mantissa_decimals) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, mantissa_decimals);
  if (result.ec != std::errc()) return QString::number(value, 'e', mantissa_decimals);
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

// Digits before the point, sign left out.
qsizetype whole_digits(const QString& fixed) {
  // "-12.50" starts at 1 and has its point at 3: two digits.
  const qsizetype start = fixed.startsWith(QLatin1Char('-')) ? 1 : 0;
  const qsizetype point = fixed.indexOf(QLatin1Char('.'));
  return (point < 0 ? fixed.size() : point) - start;
}

// kExponentFrom has ten digits before the point.
constexpr qsizetype kFixedDigits = 9;

}  // namespace

QString format_fixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so beside sign and point 89 decimals still
  // fit; with more, to_chars can fail and Qt writes the number.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return QString::number(value, 'f', decimals);
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

QString out_of_range_text() { return QString::fromStdString(get_text("out_of_range")); }

QString format_number(double value, int decimals, int mantissa_decimals) {
  if (!std::isfinite(value)) return out_of_range_text();
  if (std::fabs(value) < kExponentFrom) {
    // 999999999.996 rounds up to ten digits: then it is written as 1.00e+09.
    const QString fixed = format_fixed(value, decimals);
    if (whole_digits(fixed) <= kFixedDigits) return fixed;
  }
  return format_exponent(value, mantissa_decimals);
}

QString format_quantity(double value, int decimals, int mantissa_decimals, QStringView unit, QStringView separator) {
  if (!std::isfinite(value)) return out_of_range_text();
  QString text = format_number(value, decimals, mantissa_decimals);
  text += separator;
  text += unit;
  return text;
}

QString format_live_value(double value) {
  if (!std::isfinite(value)) return out_of_range_text();
  QString fixed = format_fixed(value, 2);
  // 9999999.99 takes exactly ten characters and stays; with a minus sign it takes eleven and
  // becomes -1.00e+07.
  if (fixed.size() <= kLiveValueChars) return fixed;
  return format_exponent(value, 2);
}
