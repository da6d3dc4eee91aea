/*
 * Judges a run's samples and its clock against a list of conditions and queues an event when one
 * is met. Voltage and current samples go through judge(), which keeps a count and a warning flag
 * per board and condition; tick() handles the conditions on time alone. Both end in held(), which
 * words the event and, for a condition that is not a mere warning, sets ended_; from then on no
 * further condition is judged. set_start() has to run before the first tick() for clock times to
 * count. Events wait in order until take_events() collects them.
 */
#include "analysis/zamrel_stop_conditions.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "texts/zamrel_number_format.h"

namespace {

using Kind = ZamrelStopCondition::Kind;

// Infinity compares above any finite run time, so a condition without a time of its own fails the
// test in tick() without a special case.
constexpr double kNever = std::numeric_limits<double>::infinity();

// Shortest text of a level as the user gave it ("3.3", "0.25", "1800").
std::string level_text(double value) {
  // Up to ten significant digits with trailing zeros dropped: 3.30 gives "3.3" and 1800.0 gives
  // "1800".
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string fixed(double value, int decimals) { return format_fixed(value, decimals).toStdString(); }

const char* unit_of(Kind kind) {
  switch (kind) {
    case Kind::duration:
    case Kind::clock:
      return "s";
    case Kind::voltage_below:
    case Kind::voltage_above:
      return "V";
    case Kind::current_below:
      return "mA";
    case Kind::charge:
      return "mAh";
    case Kind::energy:
      return "mWh";
  }
  return "";
}

int decimals_of(Kind kind) {
  switch (kind) {
    case Kind::voltage_below:
    case Kind::voltage_above:
      return 4;
    case Kind::current_below:
    case Kind::charge:
    case Kind::energy:
      return 3;
    default:
      return 1;
  }
}

}  // namespace

const char* condition_unit(ZamrelStopCondition::Kind kind) { return unit_of(kind); }
int condition_decimals(ZamrelStopCondition::Kind kind) { return decimals_of(kind); }
std::string condition_level_text(double level) { return level_text(level); }

std::string ZamrelStopCondition::text() const {
  const std::string n = std::to_string(samples) + (samples == 1 ? " sample" : " samples");
  switch (kind) {
    case Kind::duration:
      return "after " + level_text(level) + " s";
    case Kind::clock: {
      char text[32];
      std::snprintf(text, sizeof text, "at %02d:%02d", clock_minutes / 60, clock_minutes % 60);
      return text;
    }
    case Kind::voltage_below:
      return "voltage below " + level_text(level) + " V for " + n;
    case Kind::voltage_above:
      return "voltage above " + level_text(level) + " V for " + n;
    case Kind::current_below:
      return "current below " + level_text(level) + " mA for " + n;
    case Kind::charge:
      return "charge reaching " + level_text(level) + " mAh";
    case Kind::energy:
      return "energy reaching " + level_text(level) + " mWh";
  }
  return {};
}

std::string elapsed_text(double seconds) {
  // NaN, infinity and negative times have no meaningful whole-number form, so they show as
  // 0:00:00. Otherwise the fraction is cut, not rounded, and the hours run past 24: 3725.9 gives
  // 1:02:05, 90000 gives 25:00:00.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const auto whole = static_cast<unsigned long long>(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

// The sizes come from conditions_, as the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so conditions_ has to be declared before the two
// vectors.
ZamrelStopConditions::ZamrelStopConditions(std::vector<ZamrelStopCondition> conditions)
    : conditions_(std::move(conditions)),
      clock_at_(conditions_.size(), kNever),
      clock_warned_(conditions_.size(), false) {
  for (ZamrelStopCondition& c : conditions_) {
    // At least one sample is needed to meet a condition, and text() then names the number that is
    // really applied.
    if (c.samples == 0) c.samples = 1;
  }
}

// Seconds from the start to the next time the local clock shows `minutes` past midnight. For a
// start at 23:30:00 and 15 minutes, day 0 lies in the past and day 1 gives 2700 s, barring a clock
// change. A start exactly on the minute takes the next day, since the time must be later than the
// start.
double ZamrelStopConditions::clock_run_time(std::timespec start, int minutes) {
  std::tm local{};
  const std::time_t start_s = start.tv_sec;
  localtime_r(&start_s, &local);
  const double start_at = static_cast<double>(start.tv_sec) + start.tv_nsec * 1e-9;
  // Today at that time, else tomorrow: mktime works out the day and the
  // clock change in between.
  for (int day = 0; day < 3; ++day) {
    // Copied afresh each round, because mktime() rewrites the fields it is given.
    std::tm at = local;
    at.tm_mday += day;
    at.tm_hour = minutes / 60;
    at.tm_min = minutes % 60;
    at.tm_sec = 0;
    // Negative lets mktime() find out whether summer time holds on that day, which may differ from
    // the day of the start.
    at.tm_isdst = -1;
    const std::time_t when = std::mktime(&at);
    if (when == static_cast<std::time_t>(-1)) continue;
    if (static_cast<double>(when) > start_at) return static_cast<double>(when) - start_at;
  }
  return kNever;
}

void ZamrelStopConditions::set_start(std::timespec start) {
  for (std::size_t c = 0; c < conditions_.size(); ++c) {
    if (conditions_[c].kind == Kind::clock) clock_at_[c] = clock_run_time(start, conditions_[c].clock_minutes);
  }
}

ZamrelStopConditions::BoardState& ZamrelStopConditions::state(const std::string& uuid) {
  BoardState& s = boards_[uuid];
  // A board is entered at its first mention; its counters are sized here so that judge() can index
  // them by condition.
  if (s.run.size() != conditions_.size()) {
    s.run.assign(conditions_.size(), 0);
    s.warned.assign(conditions_.size(), false);
  }
  return s;
}

bool ZamrelStopConditions::applies(std::size_t c, const std::string& uuid) const {
  const ZamrelStopCondition& condition = conditions_[c];
  // A condition that names no board applies to each one, with separate counts.
  return condition.per_board() && (condition.board.empty() || condition.board == uuid);
}

void ZamrelStopConditions::voltage(const std::string& uuid, double t, double volts,
                                   const ZamrelCounterFigures& figures) {
  if (ended_) return;
  BoardState& s = state(uuid);
  // Stored before any judging, so that an event raised by this sample reports the charge up to it.
  s.charge_mah = figures.milliamp_hours();
  s.energy_mwh = figures.milliwatt_hours();
  for (std::size_t c = 0; c < conditions_.size() && !ended_; ++c) {
    if (!applies(c, uuid)) continue;
    const ZamrelStopCondition& condition = conditions_[c];
    if (condition.kind == Kind::voltage_below) judge(c, uuid, s, volts < condition.level, t, volts);
    if (condition.kind == Kind::voltage_above) judge(c, uuid, s, volts > condition.level, t, volts);
    // Energy is judged on voltage samples too, since a voltage can complete the pairing of earlier
    // current samples. Until there is a figure the condition is left alone, neither met nor
    // failed.
    if (condition.kind == Kind::energy && s.energy_mwh) {
      judge(c, uuid, s, std::fabs(*s.energy_mwh) >= condition.level, t, *s.energy_mwh);
    }
  }
}

void ZamrelStopConditions::current(const std::string& uuid, double t, double milliamps,
                                   const ZamrelCounterFigures& figures) {
  if (ended_) return;
  BoardState& s = state(uuid);
  s.charge_mah = figures.milliamp_hours();
  s.energy_mwh = figures.milliwatt_hours();
  for (std::size_t c = 0; c < conditions_.size() && !ended_; ++c) {
    if (!applies(c, uuid)) continue;
    const ZamrelStopCondition& condition = conditions_[c];
    // Currents are signed, so the size is compared: with a level of 50 mA, -20 mA is below it and
    // -500 mA is not.
    if (condition.kind == Kind::current_below) judge(c, uuid, s, std::fabs(milliamps) < condition.level, t, milliamps);
    if (condition.kind == Kind::charge) judge(c, uuid, s, std::fabs(s.charge_mah) >= condition.level, t, s.charge_mah);
    if (condition.kind == Kind::energy && s.energy_mwh) {
      judge(c, uuid, s, std::fabs(*s.energy_mwh) >= condition.level, t, *s.energy_mwh);
    }
  }
}

// Voltage and current levels must hold for `samples` readings in a row; charge and energy count at
// once. With 3 samples, met, met, failed, met, met, met raises the event at the sixth reading.
void ZamrelStopConditions::judge(std::size_t c, const std::string& uuid, BoardState& s, bool met, double t,
                                 double value) {
  const ZamrelStopCondition& condition = conditions_[c];
  if (!met) {
    s.run[c] = 0;
    s.warned[c] = false;
    return;
  }
  const bool counted = condition.kind == Kind::voltage_below || condition.kind == Kind::voltage_above ||
                       condition.kind == Kind::current_below;
  // The count stops at the required number, so it stays there while the condition holds.
  if (counted && s.run[c] < condition.samples) ++s.run[c];
  if (counted && s.run[c] < condition.samples) return;
  if (s.warned[c]) return;
  // One warning for each spell: the flag is cleared when a reading fails the condition or the
  // board is lost. A stop needs no flag, as held() ends the judging.
  if (condition.warn_only) s.warned[c] = true;
  held(c, uuid, t, value, s.charge_mah);
}

void ZamrelStopConditions::tick(double run_time) {
  if (ended_) return;
  for (std::size_t c = 0; c < conditions_.size() && !ended_; ++c) {
    const ZamrelStopCondition& condition = conditions_[c];
    double at = kNever;
    if (condition.kind == Kind::duration) at = condition.level;
    if (condition.kind == Kind::clock) at = clock_at_[c];
    if (run_time < at || clock_warned_[c]) continue;
    // Serves duration warnings as well as clock ones. It is not cleared here, because run time
    // does not fall back below the mark.
    if (condition.warn_only) clock_warned_[c] = true;
    held(c, std::string(), run_time, run_time, 0);
  }
}

void ZamrelStopConditions::held(std::size_t c, const std::string& uuid, double t, double value, double charge_mah) {
  const ZamrelStopCondition& condition = conditions_[c];
  ZamrelConditionEvent e;
  e.kind = condition.warn_only ? ZamrelConditionEvent::Kind::warn : ZamrelConditionEvent::Kind::stop;
  e.condition = c;
  e.board = uuid;
  e.time = t;
  e.value = value;
  e.charge_mah = charge_mah;
  const std::string where = uuid.empty() ? std::string() : " on board " + uuid;
  const std::string at = fixed(t, 1) + " s";
  std::string figures;
  if (condition.per_board()) {
    figures = " (" + fixed(value, decimals_of(condition.kind)) + " " + unit_of(condition.kind) + " at " + at;
    // A charge condition already shows the charge as its value, so it is not given twice.
    if (condition.kind != Kind::charge) figures += ", " + fixed(charge_mah, 3) + " mAh";
    figures += ")";
  } else {
    figures = " (at " + at + ")";
  }
  if (condition.warn_only) {
    e.text = "[WARNING] Condition met" + where + ": " + condition.text() + figures + "; the run goes on";
    e.mark = "Warning: " + condition.text();
  } else {
    e.text = "Stop condition met" + where + ": " + condition.text() + figures + "; the run stops";
    e.mark = "Stop condition: " + condition.text();
    // Copied before the event is moved into the queue below, which would leave its strings
    // unspecified.
    ended_ = e;
  }
  events_.push_back(std::move(e));
}

void ZamrelStopConditions::lost(const std::string& uuid, double t) {
  BoardState& s = state(uuid);
  if (s.lost) return;
  // Makes a repeated call silent and lets found() speak only after a loss. The charge and energy
  // figures are kept.
  s.lost = true;
  // Nothing is known of the board across its gap: its samples in a row
  // start again when it is back, and so does a warning.
  std::fill(s.run.begin(), s.run.end(), 0);
  std::fill(s.warned.begin(), s.warned.end(), false);
  said_of_board(ZamrelConditionEvent::Kind::suspended, uuid, t, s,
                "Board " + uuid + " was lost at " + fixed(t, 1) + " s: its stop conditions are suspended until it is back");
}

void ZamrelStopConditions::found(const std::string& uuid, double t) {
  BoardState& s = state(uuid);
  if (!s.lost) return;
  s.lost = false;
  said_of_board(ZamrelConditionEvent::Kind::resumed, uuid, t, s,
                "Board " + uuid + " is back at " + fixed(t, 1) + " s: its stop conditions apply again");
}

void ZamrelStopConditions::said_of_board(ZamrelConditionEvent::Kind kind, const std::string& uuid, double t,
                                         const BoardState& s, std::string text) {
  bool any = false;
  for (std::size_t c = 0; c < conditions_.size(); ++c) any = any || applies(c, uuid);
  // A board that no condition watches gets no message, nor does any board once the run has been
  // ended.
  if (!any || ended_) return;
  ZamrelConditionEvent e;
  e.kind = kind;
  e.board = uuid;
  e.time = t;
  e.charge_mah = s.charge_mah;
  e.text = std::move(text);
  events_.push_back(std::move(e));
}

std::vector<ZamrelConditionEvent> ZamrelStopConditions::take_events() {
  std::vector<ZamrelConditionEvent> out;
  // The swap leaves the queue empty, so each event is handed out once.
  out.swap(events_);
  return out;
}

// What is left in the condition's own unit: seconds, mAh or mWh, never below 0. Voltage and
// current conditions give none, as they have no total that moves towards the level.
std::optional<double> ZamrelStopConditions::remaining(std::size_t c, double run_time) const {
  if (c >= conditions_.size()) return std::nullopt;
  const ZamrelStopCondition& condition = conditions_[c];
  switch (condition.kind) {
    case Kind::duration:
      return std::max(0.0, condition.level - run_time);
    case Kind::clock:
      if (!std::isfinite(clock_at_[c])) return std::nullopt;
      return std::max(0.0, clock_at_[c] - run_time);
    case Kind::charge:
    case Kind::energy: {
      std::optional<double> nearest;
      for (const auto& [uuid, s] : boards_) {
        if (!applies(c, uuid)) continue;
        std::optional<double> value = condition.kind == Kind::charge ? std::optional<double>(s.charge_mah) : s.energy_mwh;
        if (!value) continue;
        const double left = std::max(0.0, condition.level - std::fabs(*value));
        // The board closest to the level counts, by size: with 1000 mAh, boards at 400 and -650
        // leave 350.
        if (!nearest || left < *nearest) nearest = left;
      }
      // With no figure from any board yet, the whole level is still to go.
      if (!nearest && condition.level >= 0) return condition.level;
      return nearest;
    }
    default:
      return std::nullopt;
  }
}
