#include "analysis/zamrel_running_counter.h"

#include <cmath>

#include "analysis/zamrel_stretch.h"

namespace {

// As the stretch's walk halves them, so that the running figures and a
// stretch over the same samples agree to the bit.
using zamrel_stretch_detail::half_sum;

// A voltage line that falls silent while the current goes on (a Current-only
// board, a voltage sensor that stopped) would keep every current sample
// waiting for a voltage that never comes; past this many the oldest are paired
// with the voltage before them, as a stretch ending there pairs them.
constexpr std::size_t kMostWaiting = 65536;

}  // namespace

void ZamrelRunningCounter::add_voltage(double t, double volts, const std::vector<ZamrelGap>& gaps) {
  gaps_ = gaps;
  for (const Waiting& w : waiting_) {
    const double tc = w.current.t;
    const bool after_usable = !gap_between(gaps, tc, t);
    std::optional<double> paired;
    if (w.before && (!after_usable || !(std::fabs(t - tc) < std::fabs(tc - w.before->t)))) {
      paired = w.before->value;
    } else if (after_usable) {
      paired = volts;
    }
    settle(w, paired ? std::optional<double>(*paired * w.current.value) : std::nullopt, &gaps);
  }
  waiting_.clear();
  if (!last_voltage_ || last_voltage_->t != t) last_voltage_ = Reading{t, volts};
}

void ZamrelRunningCounter::add_current(double t, double milliamps, const std::vector<ZamrelGap>& gaps) {
  gaps_ = gaps;
  ++current_samples_;
  if (last_current_ && !gap_between(gaps, last_current_->t, t)) {
    charge_ += (t - last_current_->t) * half_sum(milliamps, last_current_->value);
  }
  last_current_ = Reading{t, milliamps};
  Waiting w{Reading{t, milliamps}, std::nullopt};
  if (last_voltage_ && !gap_between(gaps, last_voltage_->t, t)) w.before = last_voltage_;
  // A voltage of the same time is the nearest there can be; no later one is nearer.
  if (w.before && w.before->t == t && waiting_.empty()) {
    settle(w, w.before->value * milliamps, &gaps);
    return;
  }
  waiting_.push_back(w);
  if (waiting_.size() > kMostWaiting) {
    const Waiting& oldest = waiting_.front();
    settle(oldest, oldest.before ? std::optional<double>(oldest.before->value * oldest.current.value) : std::nullopt,
           &gaps);
    waiting_.pop_front();
  }
}

void ZamrelRunningCounter::settle(const Waiting& w, std::optional<double> power, const std::vector<ZamrelGap>* gaps) {
  add_energy(w.current, power, gaps, energy_, last_power_, energy_any_);
}

void ZamrelRunningCounter::add_energy(const Reading& current, std::optional<double> power,
                                      const std::vector<ZamrelGap>* gaps, double& energy,
                                      std::optional<Reading>& last, bool& any) const {
  if (!power) {
    // Without a voltage of its own side of a gap the sample joins nothing.
    last.reset();
    return;
  }
  if (last && !gap_between(*gaps, last->t, current.t)) {
    energy += (current.t - last->t) * half_sum(*power, last->value);
  }
  any = true;
  last = Reading{current.t, *power};
}

ZamrelCounterFigures ZamrelRunningCounter::figures() const {
  double energy = energy_;
  bool any = energy_any_;
  std::optional<Reading> last = last_power_;
  for (const Waiting& w : waiting_) {
    const std::optional<double> power =
        w.before ? std::optional<double>(w.before->value * w.current.value) : std::nullopt;
    add_energy(w.current, power, &gaps_, energy, last, any);
  }
  ZamrelCounterFigures out;
  out.charge_mas = charge_;
  out.current_samples = current_samples_;
  if (any) out.energy_vmas = energy;
  return out;
}
