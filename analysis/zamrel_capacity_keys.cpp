#include "analysis/zamrel_capacity_keys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// mA·s (or mW·s) in mAh (or mWh).
constexpr double kSecondsPerHour = 3600.0;

bool same_start(const ZamrelCapacityKeys::History& was, const ZamrelCapacityKeys::History& now, std::size_t keyed) {
  if (was != now) return false;
  if (!now || keyed == 0) return true;
  return now->time.size() >= keyed;
}

// A reading that is not a number adds nothing.
double magnitude(double value) { return std::isfinite(value) ? std::fabs(value) : 0.0; }

}  // namespace

void ZamrelCapacityKeys::restart() {
  voltage_keyed_ = std::make_shared<DataHistory>();
  current_keyed_ = std::make_shared<DataHistory>();
  breaks_.clear();
  last_rate_ = 0;
  near_ = 0;
  voltage_current_ = 0;
}

void ZamrelCapacityKeys::update(const History& voltage, const History& current, const std::vector<ZamrelGap>& gaps) {
  // A history that started over is another object; one that a run reset
  // emptied in place is shorter than what was keyed.
  if (!same_start(voltage_, voltage, voltage_keyed_->time.size()) ||
      !same_start(current_, current, current_keyed_->time.size())) {
    restart();
  }
  voltage_ = voltage;
  current_ = current;
  gaps_ = gaps;
  if (current_) current_keyed_->value = current_->value;
  if (voltage_) voltage_keyed_->value = voltage_->value;
  if (!current_) return;
  key_current_samples();
  if (voltage_) key_voltage_samples();
}

std::optional<std::size_t> ZamrelCapacityKeys::nearest_voltage(double t) {
  if (!voltage_) return std::nullopt;
  const ZamrelBlockList<double>& times = voltage_->time;
  const std::size_t n = times.size();
  while (near_ < n && times[near_] < t) ++near_;
  // No later voltage sample can be nearer once one at or after `t` is in.
  if (near_ == n) return std::nullopt;
  std::size_t best = near_;
  if (near_ > 0) {
    std::size_t before = near_ - 1;
    while (before > 0 && times[before - 1] == times[before]) --before;
    // The earlier sample wins a tie, as in the stretch's pairing.
    if (std::fabs(times[before] - t) <= std::fabs(times[near_] - t)) best = before;
  }
  return best;
}

std::optional<double> ZamrelCapacityKeys::rate(std::size_t j) {
  const double current = magnitude(current_->value[j]);
  if (axis_ != ZamrelKeyAxis::energy) return current;
  const std::optional<std::size_t> v = nearest_voltage(current_->time[j]);
  if (!v) return std::nullopt;
  return current * magnitude(voltage_->value[*v]);
}

const ZamrelGap* ZamrelCapacityKeys::gap_after(std::size_t j) const {
  const double t0 = current_->time[j], t1 = current_->time[j + 1];
  for (const ZamrelGap& gap : gaps_) {
    if (t0 <= gap.lost && (gap.found ? *gap.found <= t1 : gap.lost < t1)) return &gap;
  }
  return nullptr;
}

void ZamrelCapacityKeys::key_current_samples() {
  ZamrelBlockList<double>& keys = current_keyed_->time;
  const ZamrelBlockList<double>& times = current_->time;
  for (std::size_t j = keys.size(); j < times.size(); ++j) {
    const std::optional<double> r = rate(j);
    if (!r) return;
    double key = 0;
    if (j > 0) {
      const double before = keys[j - 1];
      if (gap_after(j - 1)) {
        // Nothing is delivered across a gap; the step keeps its two sides apart.
        key = std::nextafter(before, std::numeric_limits<double>::infinity());
        breaks_.push_back(before);
      } else {
        const double dt = std::max(0.0, times[j] - times[j - 1]);
        // Never below the key before, whatever the rounding.
        key = std::max(before, before + (last_rate_ + *r) / 2 * dt / kSecondsPerHour);
      }
    }
    keys.push_back(key);
    last_rate_ = *r;
  }
}

std::optional<double> ZamrelCapacityKeys::key_between(std::size_t j, double t) const {
  const ZamrelBlockList<double>& times = current_->time;
  const ZamrelBlockList<double>& keys = current_keyed_->time;
  if (keys.empty()) return std::nullopt;
  if (t < times[0]) return 0.0;
  if (t == times[j]) return keys[j];
  // Past the last key made: the next one decides.
  if (j + 1 >= keys.size()) return std::nullopt;
  if (const ZamrelGap* gap = gap_after(j)) return t <= gap->lost ? keys[j] : keys[j + 1];
  const double span = times[j + 1] - times[j];
  const double share = span > 0 ? (t - times[j]) / span : 1.0;
  return std::clamp(keys[j] + (keys[j + 1] - keys[j]) * share, keys[j], keys[j + 1]);
}

void ZamrelCapacityKeys::key_voltage_samples() {
  ZamrelBlockList<double>& keys = voltage_keyed_->time;
  const ZamrelBlockList<double>& times = voltage_->time;
  const ZamrelBlockList<double>& current_times = current_->time;
  const std::size_t keyed_current = current_keyed_->time.size();
  for (std::size_t k = keys.size(); k < times.size(); ++k) {
    const double t = times[k];
    while (voltage_current_ + 1 < keyed_current && current_times[voltage_current_ + 1] <= t) ++voltage_current_;
    const std::optional<double> key = key_between(voltage_current_, t);
    if (!key) return;
    keys.push_back(k > 0 ? std::max(keys[k - 1], *key) : *key);
  }
}

std::optional<double> ZamrelCapacityKeys::key_at(double t) const {
  if (!current_ || current_keyed_->time.empty()) return std::nullopt;
  const ZamrelBlockList<double>& times = current_->time;
  const std::size_t keyed = current_keyed_->time.size();
  // The last keyed current sample at or before `t`.
  const auto after = std::partition_point(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(keyed),
                                          [&](double time) { return time <= t; });
  const std::size_t j = after == times.begin() ? 0 : after.index() - 1;
  return key_between(j, t);
}
