/*
 * Formats doubles with std::to_chars, choosing the live form by the length of the text.
 */
#include "texts/zamrel_number_format.h"

#include <charconv>

QString format_fixed(double value, int decimals) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A double has at most 309 integer digits, so up to 89 decimals always fit.
  if (result.ec != std::errc()) return QString::number(value, 'f', decimals);
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

QString format_live_value(double value) {
  QString fixed = format_fixed(value, 2);
  // 1234567.89 takes 10 characters and stays; 12345678.90 takes 11 and becomes 1.23e+07.
  if (fixed.size() <= kLiveValueChars) return fixed;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 2);
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}
