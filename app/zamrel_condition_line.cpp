/*
 * Turns stop conditions and their events into text in the current language. condition_log_line()
 * picks a text by the event's kind and by whether it names a board, then fills in
 * condition_description() and the measured figures. Numbers go through with_unit() or isolated()
 * before fill() places them, so their direction is settled before they reach the sentence.
 */
#include "app/zamrel_condition_line.h"

#include <cstdio>

#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"

namespace {

using Kind = ZamrelStopCondition::Kind;

// In a right-to-left line a number with its unit keeps its order only as an
// isolate: else "3.3 V" reads "V 3.3".
std::string isolated(const std::string& value) {
  // U+2066 opens a left-to-right isolate and U+2069 closes it. They must stay paired, or the
  // isolate would run on over the rest of the line.
  return current_language == "he" ? "\u2066" + value + "\u2069" : value;
}

std::string with_unit(const std::string& number, const char* unit) { return isolated(number + " " + unit); }

// Replaces "{n}" with `values[n]`, the values as given.
std::string fill(std::string text, const std::vector<std::string>& values) {
  for (std::size_t n = 0; n < values.size(); ++n) {
    const std::string key = "{" + std::to_string(n) + "}";
    // The search goes on after the inserted value. A value that holds its own key, such as "{0}"
    // for n = 0, would otherwise be found again without end.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + values[n].size())) {
      text.replace(at, key.size(), values[n]);
    }
  }
  return text;
}

std::string fixed(double value, int decimals) { return format_fixed(value, decimals).toStdString(); }

}  // namespace

std::string condition_description(const ZamrelStopCondition& c) {
  const std::string level = with_unit(condition_level_text(c.level), condition_unit(c.kind));
  const std::string samples =
      fill(get_text(c.samples == 1 ? "condition_one_sample" : "condition_samples"), {isolated(std::to_string(c.samples))});
  switch (c.kind) {
    case Kind::duration:
      return fill(get_text("condition_after"), {level});
    case Kind::clock: {
      char clock[16];
      // The remainders keep each part to two digits, so the text fits the buffer: 1290 gives
      // "21:30".
      std::snprintf(clock, sizeof clock, "%02d:%02d", c.clock_minutes / 60 % 100, c.clock_minutes % 60);
      return fill(get_text("condition_at_clock"), {isolated(clock)});
    }
    case Kind::voltage_below:
      return fill(get_text("condition_voltage_below"), {level, samples});
    case Kind::voltage_above:
      return fill(get_text("condition_voltage_above"), {level, samples});
    case Kind::current_below:
      return fill(get_text("condition_current_below"), {level, samples});
    case Kind::charge:
      return fill(get_text("condition_charge"), {level});
    case Kind::energy:
      return fill(get_text("condition_energy"), {level});
  }
  return {};
}

std::string condition_log_line(const ZamrelConditionEvent& e, const std::vector<ZamrelStopCondition>& conditions,
                               const std::string& caption) {
  const std::string board = isolated(caption);
  const std::string at = with_unit(fixed(e.time, 1), "s");
  switch (e.kind) {
    // These two events give only the board and the time, so they return before e.condition is used
    // as an index.
    case ZamrelConditionEvent::Kind::suspended:
      return fill(get_text("condition_suspended"), {board, at});
    case ZamrelConditionEvent::Kind::resumed:
      return fill(get_text("condition_resumed"), {board, at});
    case ZamrelConditionEvent::Kind::stop:
    case ZamrelConditionEvent::Kind::warn:
      break;
  }
  // An event of a condition this run does not have says what the judge said.
  if (e.condition >= conditions.size()) return e.text;
  const ZamrelStopCondition& c = conditions[e.condition];
  std::string figures;
  if (!c.per_board()) {
    figures = fill(get_text("condition_figures_time"), {at});
  } else {
    const std::string value = with_unit(fixed(e.value, condition_decimals(c.kind)), condition_unit(c.kind));
    // For the charge kind the value is already the charge, so its text can do without the third
    // figure; fill() passes over a value whose key is not in the text.
    const bool charge_shown = c.kind != Kind::charge;
    figures = fill(get_text(charge_shown ? "condition_figures" : "condition_figures_charge"),
                   {value, at, with_unit(fixed(e.charge_mah, 3), "mAh")});
  }
  const bool stops = e.kind == ZamrelConditionEvent::Kind::stop;
  const bool named = !e.board.empty();
  // The four texts get the same three values in the same order, so {0} stands for the board even
  // if a text has no place for it.
  const char* key = stops ? (named ? "condition_stop_board" : "condition_stop")
                          : (named ? "condition_warn_board" : "condition_warn");
  const std::string line = fill(get_text(key), {board, condition_description(c), figures});
  return stops ? line : "[WARNING] " + line;
}
