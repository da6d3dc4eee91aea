#include "analysis/zamrel_step_finder.h"

#include <algorithm>
#include <cmath>

#include "analysis/zamrel_stretch.h"

void ZamrelStepFinder::add_voltage(double t, double volts, const std::vector<ZamrelGap>& gaps) {
  // A voltage past a gap belongs to no stretch before it; the next current
  // sample, past the gap too, ends that stretch.
  if (last_voltage_t_ && !gaps.empty() && gap_between(gaps, *last_voltage_t_, t)) pending_v_ = {};
  last_voltage_t_ = t;
  if (pending_v_.count == 0 || t != pending_v_.last_t) {
    pending_v_.last_t = t;
    pending_v_.last_sum = 0;
    pending_v_.last_count = 0;
  }
  pending_v_.sum += volts;
  ++pending_v_.count;
  pending_v_.last_sum += volts;
  ++pending_v_.last_count;
}

void ZamrelStepFinder::add_current(double t, double milliamps, const std::vector<ZamrelGap>& gaps) {
  const bool gap = last_current_t_ && !gaps.empty() && gap_between(gaps, *last_current_t_, t);
  // The running counter's and a stretch's own trapezoid, so that a step's
  // charge is theirs at the same sample to the bit.
  if (last_current_t_ && !gap) {
    charge_mas_ += (t - *last_current_t_) * zamrel_stretch_detail::half_sum(milliamps, last_current_);
  }
  last_current_t_ = t;
  last_current_ = milliamps;

  if (open_ && !gap && fits(*open_, milliamps)) {
    Stretch& s = *open_;
    s.last_t = t;
    ++s.count;
    s.sum_i += milliamps;
    s.min_i = std::min(s.min_i, milliamps);
    s.max_i = std::max(s.max_i, milliamps);
    s.sum_v += pending_v_.sum;
    s.count_v += pending_v_.count;
    s.charge_mas = charge_mas_;
  } else {
    if (open_) end_stretch(gap);
    begin_stretch(t, milliamps);
  }
  pending_v_ = {};
}

void ZamrelStepFinder::finish() {
  if (open_) end_stretch(false);
  open_.reset();
  before_.reset();
  edge_first_.reset();
  edge_last_.reset();
}

std::vector<ZamrelLoadStep> ZamrelStepFinder::take_new() {
  std::vector<ZamrelLoadStep> fresh(steps_.begin() + static_cast<std::ptrdiff_t>(taken_), steps_.end());
  taken_ = steps_.size();
  return fresh;
}

bool ZamrelStepFinder::fits(const Stretch& s, double milliamps) const {
  const double mean = (s.sum_i + milliamps) / static_cast<double>(s.count + 1);
  const double band = std::max(rules_.settle_fraction * std::fabs(mean), rules_.settle_ma);
  return std::max(s.max_i, milliamps) - mean <= band && mean - std::min(s.min_i, milliamps) <= band;
}

bool ZamrelStepFinder::settled(const Stretch& s) const {
  return s.count >= rules_.min_stretch_samples && s.last_t - s.first_t >= rules_.min_stretch_s;
}

void ZamrelStepFinder::begin_stretch(double t, double milliamps) {
  Stretch s;
  s.first_t = s.last_t = t;
  s.count = 1;
  s.sum_i = s.min_i = s.max_i = milliamps;
  // Of the voltages since the last current, those of this very time are
  // within the stretch; the earlier ones fell in the edge.
  if (pending_v_.count > 0 && pending_v_.last_t == t) {
    s.sum_v = pending_v_.last_sum;
    s.count_v = pending_v_.last_count;
  }
  s.charge_mas = charge_mas_;
  open_ = s;
}

void ZamrelStepFinder::end_stretch(bool gap) {
  const Stretch s = *open_;
  open_.reset();
  if (!settled(s)) {
    // Not settled: its samples are part of the edge after `before_`.
    if (!edge_first_) edge_first_ = s.first_t;
    edge_last_ = s.last_t;
  } else {
    if (before_) {
      const Stretch& b = *before_;
      const double i1 = b.mean_i(), i2 = s.mean_i();
      const double change =
          std::max(rules_.min_change_fraction * std::max(std::fabs(i1), std::fabs(i2)), rules_.min_change_ma);
      const double edge = edge_first_ ? *edge_last_ - *edge_first_ : 0.0;
      if (std::fabs(i2 - i1) >= change && edge <= rules_.max_edge_s && b.count_v > 0 && s.count_v > 0) {
        ZamrelLoadStep step;
        step.time = b.last_t;
        step.charge_mah = b.charge_mas / 3600.0;
        step.i1_ma = i1;
        step.i2_ma = i2;
        step.v1 = b.sum_v / static_cast<double>(b.count_v);
        step.v2 = s.sum_v / static_cast<double>(s.count_v);
        steps_.push_back(step);
      }
    }
    before_ = s;
    edge_first_.reset();
    edge_last_.reset();
  }
  // Nothing joins across a gap.
  if (gap) {
    before_.reset();
    edge_first_.reset();
    edge_last_.reset();
  }
}
