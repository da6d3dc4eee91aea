/*
 * Puts a load step and the count of a run's steps into words for the log. Each number is first
 * formatted with its unit and wrapped where the language needs it, and only then set into a
 * template looked up by key, so the template decides the order of the values.
 */
#include "analysis/zamrel_step_line.h"

#include <QString>

#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"

namespace {

std::string isolated(const QString& text) {
  if (current_language != "he") return text.toStdString();
  return (QChar(0x2066) + text + QChar(0x2069)).toStdString();
}

std::string quantity(double value, int decimals, const char16_t* unit) {
  return isolated(format_quantity(value, decimals, QStringView(unit)));
}

// "100.0 → 500.0 mA": the unit once, after the second.
std::string change(double from, double to, int decimals, const char16_t* unit) {
  return isolated(format_number(from, decimals) + QStringLiteral(" \u2192 ") +
                  format_quantity(to, decimals, QStringView(unit)));
}

// Fills "{0}", "{1}"... of `text` with `values`, each once, in one pass,
// so that a value holding "{1}" is left as it is.
std::string fill(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // A placeholder is one digit in braces, so at most ten values can be reached. With five values
    // "{4}" is replaced, while "{7}" or an unclosed brace is copied through character by
    // character.
    if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '0' &&
        static_cast<std::size_t>(text[at + 1] - '0') < values.size()) {
      out += values[static_cast<std::size_t>(text[at + 1] - '0')];
      at += 3;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace

std::string step_log_line(const ZamrelLoadStep& step) {
  return fill(get_text("step_line"), {quantity(step.time, 1, u"s"), quantity(step.charge_mah, 1, u"mAh"),
                                      change(step.i1_ma, step.i2_ma, 1, u"mA"), change(step.v1, step.v2, 3, u"V"),
                                      quantity(step.ohms(), 3, u"\u03a9")});
}

std::string steps_heading_line(std::size_t count) {
  return format_text(get_text("steps_heading"), std::to_string(count));
}
