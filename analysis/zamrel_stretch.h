#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/zamrel_gap_sides.h"
#include "analysis/zamrel_gaps.h"
#include "analysis/zamrel_nearest_time.h"

// Statistics and integrals over a time stretch of the sample lines, read
// where the samples are. A line is any view with `size()`, `time(i)` and
// `value(i)`, times not decreasing, cheap to copy (it refers to the samples);
// nothing here copies the samples. Values are in
// the stored units (volts and milliamperes, see sensors/zamrel_stored_units.h),
// times in seconds.

// The samples i with first <= i < last.
struct ZamrelSampleRange {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t count() const { return last - first; }
};

// The samples whose times lie in the stretch from t0 to t1, both ends
// included, in either order; found by binary search.
template <class Samples>
ZamrelSampleRange samples_between(const Samples& samples, double t0, double t1);

// Count, mean, extremes and spread of a line's samples in a range.
struct ZamrelLineStats {
  std::size_t count = 0;
  double mean = 0;
  double minimum = 0;
  double maximum = 0;
  // The sample standard deviation (divided by count - 1); none for one sample.
  std::optional<double> std_dev;
  double peak_to_peak() const { return maximum - minimum; }
};

// None for an empty range.
template <class Samples>
std::optional<ZamrelLineStats> line_stats(const Samples& samples, ZamrelSampleRange range);

// The integrals over the current samples of a range by the trapezoid rule,
// found in one walk: a gap between two samples is bridged by the straight
// line between them.
struct ZamrelCurrentIntegrals {
  // ∫I dt in mA·s; none below two current samples.
  std::optional<double> charge;
  // ∫V·I dt in V·mA·s, each current sample paired with the voltage sample
  // nearest to it in time in the whole voltage line (the export's pairing,
  // ZamrelNearestTime); none below two current samples or without a voltage
  // sample.
  std::optional<double> energy;
};

template <class Current, class Voltage>
ZamrelCurrentIntegrals current_integrals(const Current& current, ZamrelSampleRange range, const Voltage& voltage);

// The same over the lines of a board with `gaps`: nothing is integrated
// across a gap. The trapezoid between two current samples on either side of
// one is left out, and each current sample is paired with the nearest
// voltage sample on its own side (ZamrelNearestOnSide); a side without a
// voltage sample gives no energy. The energy is none below two current
// samples, or when no side that the range reaches holds a voltage sample.
// Without gaps, the figures above to the bit.
template <class Current, class Voltage>
ZamrelCurrentIntegrals current_integrals(const Current& current, ZamrelSampleRange range, const Voltage& voltage,
                                         const std::vector<ZamrelGap>& gaps);

// A charge from ∫I dt over milliamperes (mA·s).
struct ZamrelCharge {
  double millicoulombs = 0;
  double milliamp_hours = 0;
};
ZamrelCharge charge_from_milliamp_seconds(double milliamp_seconds);

// An energy from ∫V·I dt over volts and milliamperes (V·mA·s).
struct ZamrelEnergy {
  double millijoules = 0;
  double milliwatt_hours = 0;
};
ZamrelEnergy energy_from_volt_milliamp_seconds(double volt_milliamp_seconds);

// Everything shown for a stretch of the voltage and the current line. A part
// that the samples do not allow is left out.
struct ZamrelStretchSummary {
  double start = 0;  // seconds, start <= end
  double end = 0;
  std::optional<ZamrelLineStats> voltage;
  std::optional<ZamrelLineStats> current;
  std::optional<ZamrelCharge> charge;
  std::optional<ZamrelEnergy> energy;
  // Seconds the integrals cover: from the first to the last current sample
  // of each side of the board's gaps, added up.
  double integrated_span = 0;
  double duration() const { return end - start; }
  // The energy over the time it was integrated over, in mW; none without
  // an energy or over no time.
  std::optional<double> mean_power_mw() const {
    if (!energy || !(integrated_span > 0)) return std::nullopt;
    return energy->millijoules / integrated_span;
  }
};

// The seconds from a range's first to its last sample on each side of the
// gaps, added up: what the trapezoids of the range cover.
template <class Samples>
double span_of(const Samples& samples, ZamrelSampleRange range, const std::vector<ZamrelGap>& gaps = {}) {
  if (range.count() < 2) return 0.0;
  if (gaps.empty()) return samples.time(range.last - 1) - samples.time(range.first);
  const std::vector<std::size_t> sides = side_starts(samples, gaps);
  double span = 0;
  for (std::size_t side = 0; side + 1 < sides.size(); ++side) {
    const std::size_t first = std::max(range.first, sides[side]), last = std::min(range.last, sides[side + 1]);
    if (first + 1 < last) span += samples.time(last - 1) - samples.time(first);
  }
  return span;
}

// The lines are a board's with `gaps`; the integrals never cross one.
template <class Voltage, class Current>
ZamrelStretchSummary summarize_stretch(const Voltage& voltage, const Current& current, double t0, double t1,
                                       const std::vector<ZamrelGap>& gaps = {});

// Implementation.

namespace zamrel_stretch_detail {

// The first index in [0, size) whose time is not below `t` (`or_equal`:
// above `t`).
template <class Samples>
std::size_t first_after(const Samples& samples, double t, bool or_equal) {
  std::size_t lo = 0, hi = samples.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const double tm = samples.time(mid);
    if (or_equal ? tm <= t : tm < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// A line from sample `offset` on, so that the nearest-time walk starts there.
// It holds the view itself rather than a pointer to it: the walk reads a
// time per step, and the extra indirection was a good part of its cost.
template <class Samples>
class Tail {
 public:
  Tail(const Samples& samples, std::size_t offset) : samples_(samples), offset_(offset) {}
  std::size_t size() const { return samples_.size() - offset_; }
  double time(std::size_t i) const { return samples_.time(i + offset_); }

 private:
  Samples samples_;
  std::size_t offset_;
};

// (a + b) / 2 without the overflow of a + b near the largest double: halving
// is exact, so where a + b does not overflow this is the same number.
inline double half_sum(double a, double b) { return a * 0.5 + b * 0.5; }

}  // namespace zamrel_stretch_detail

template <class Samples>
ZamrelSampleRange samples_between(const Samples& samples, double t0, double t1) {
  if (t1 < t0) std::swap(t0, t1);
  ZamrelSampleRange range;
  range.first = zamrel_stretch_detail::first_after(samples, t0, false);
  range.last = std::max(range.first, zamrel_stretch_detail::first_after(samples, t1, true));
  return range;
}

namespace zamrel_stretch_detail {

// The sum of a range's values times `scale`, and the sum of their squared
// deviations from their mean; with `stats`, their extremes there too.
struct Spread {
  double sum = 0;
  double squares = 0;
};

template <class Samples>
Spread spread_of(const Samples& samples, ZamrelSampleRange range, double scale, ZamrelLineStats* stats) {
  // The spread around the mean, as the sum of squares less the squared sum
  // cancels to noise on a steady line far from zero; but in one pass over
  // memory, which a line of millions of samples is bound by: each block's
  // squared deviations from its own mean while the block is in cache, the
  // blocks merged by the pairwise update of the squared deviations.
  constexpr std::size_t kBlock = 2048;
  Spread out;
  for (std::size_t begin = range.first; begin < range.last; begin += kBlock) {
    const std::size_t end = std::min(range.last, begin + kBlock);
    double block_sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const double v = samples.value(i);
      block_sum += v * scale;
      if (stats) {
        stats->minimum = std::min(stats->minimum, v);
        stats->maximum = std::max(stats->maximum, v);
      }
    }
    const double before = static_cast<double>(begin - range.first), in_block = static_cast<double>(end - begin);
    const double block_mean = block_sum / in_block;
    double block_squares = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const double d = samples.value(i) * scale - block_mean;
      block_squares += d * d;
    }
    if (before > 0) {
      const double delta = block_mean - out.sum / before;
      block_squares += delta * delta * before * in_block / (before + in_block);
    }
    out.sum += block_sum;
    out.squares += block_squares;
  }
  return out;
}

}  // namespace zamrel_stretch_detail

template <class Samples>
std::optional<ZamrelLineStats> line_stats(const Samples& samples, ZamrelSampleRange range) {
  using namespace zamrel_stretch_detail;
  if (range.count() == 0) return std::nullopt;
  ZamrelLineStats stats;
  stats.count = range.count();
  stats.minimum = stats.maximum = samples.value(range.first);
  const double n = static_cast<double>(stats.count);
  // Scaling by 1 changes no bit.
  const Spread spread = spread_of(samples, range, 1.0, &stats);
  stats.mean = spread.sum / n;
  if (stats.count > 1) stats.std_dev = std::sqrt(spread.squares / (n - 1));
  if (std::isfinite(stats.minimum) && std::isfinite(stats.maximum) &&
      !(std::isfinite(spread.sum) && std::isfinite(spread.squares))) {
    // Readings near the largest double overflow their sum and their squares,
    // not their mean and not always their spread: the same sums again over
    // the readings scaled by a power of two, which is exact, below 1 each.
    const int exponent = std::ilogb(std::max(std::fabs(stats.minimum), std::fabs(stats.maximum))) + 1;
    const Spread scaled = spread_of(samples, range, std::ldexp(1.0, -exponent), nullptr);
    // Rounding may take the quotient a unit past the readings; the mean never
    // lies outside them.
    stats.mean = std::clamp(std::ldexp(scaled.sum / n, exponent), stats.minimum, stats.maximum);
    // A spread past the largest double is infinite, as its true value is.
    if (stats.count > 1) stats.std_dev = std::ldexp(std::sqrt(scaled.squares / (n - 1)), exponent);
  }
  return stats;
}

template <class Current, class Voltage>
ZamrelCurrentIntegrals current_integrals(const Current& current, ZamrelSampleRange range, const Voltage& voltage) {
  using namespace zamrel_stretch_detail;
  ZamrelCurrentIntegrals out;
  if (range.count() < 2) return out;
  double charge = 0;
  if (voltage.size() == 0) {
    for (std::size_t i = range.first + 1; i < range.last; ++i) {
      charge += (current.time(i) - current.time(i - 1)) * half_sum(current.value(i), current.value(i - 1));
    }
    out.charge = charge;
    return out;
  }
  // The walk may start at the first voltage sample of the last time before
  // the stretch's first current sample: every earlier one is farther away,
  // or as far and then not the first of its time.
  std::size_t offset = first_after(voltage, current.time(range.first), false);
  if (offset > 0) offset = first_after(voltage, voltage.time(offset - 1), false);
  ZamrelNearestTime<Tail<Voltage>> nearest(Tail<Voltage>(voltage, offset));
  auto volts = [&](double t) { return voltage.value(*nearest.nearest(t) + offset); };
  double energy = 0;
  double previous_t = current.time(range.first), previous_i = current.value(range.first);
  double previous_p = volts(previous_t) * previous_i;
  for (std::size_t k = range.first + 1; k < range.last; ++k) {
    const double t = current.time(k), i = current.value(k);
    const double p = volts(t) * i;
    const double dt = t - previous_t;
    charge += dt * half_sum(i, previous_i);
    energy += dt * half_sum(p, previous_p);
    previous_t = t;
    previous_i = i;
    previous_p = p;
  }
  out.charge = charge;
  out.energy = energy;
  return out;
}

template <class Current, class Voltage>
ZamrelCurrentIntegrals current_integrals(const Current& current, ZamrelSampleRange range, const Voltage& voltage,
                                         const std::vector<ZamrelGap>& gaps) {
  if (gaps.empty()) return current_integrals(current, range, voltage);
  ZamrelCurrentIntegrals out;
  if (range.count() < 2) return out;
  const std::vector<std::size_t> i_sides = side_starts(current, gaps), v_sides = side_starts(voltage, gaps);
  double charge = 0, energy = 0;
  bool paired = false;
  for (std::size_t side = 0; side + 1 < i_sides.size(); ++side) {
    const std::size_t first = std::max(range.first, i_sides[side]), last = std::min(range.last, i_sides[side + 1]);
    if (first >= last) continue;
    const ZamrelLineSlice<Voltage> v(voltage, v_sides[side], v_sides[side + 1]);
    const ZamrelCurrentIntegrals part = current_integrals(current, {first, last}, v);
    if (part.charge) charge += *part.charge;
    if (part.energy) energy += *part.energy;
    paired |= v.size() > 0;
  }
  out.charge = charge;
  if (paired) out.energy = energy;
  return out;
}

template <class Voltage, class Current>
ZamrelStretchSummary summarize_stretch(const Voltage& voltage, const Current& current, double t0, double t1,
                                       const std::vector<ZamrelGap>& gaps) {
  ZamrelStretchSummary summary;
  summary.start = std::min(t0, t1);
  summary.end = std::max(t0, t1);
  const ZamrelSampleRange v_range = samples_between(voltage, t0, t1);
  const ZamrelSampleRange i_range = samples_between(current, t0, t1);
  summary.voltage = line_stats(voltage, v_range);
  summary.current = line_stats(current, i_range);
  const ZamrelCurrentIntegrals integrals = current_integrals(current, i_range, voltage, gaps);
  if (integrals.charge) summary.charge = charge_from_milliamp_seconds(*integrals.charge);
  if (integrals.energy) summary.energy = energy_from_volt_milliamp_seconds(*integrals.energy);
  summary.integrated_span = span_of(current, i_range, gaps);
  return summary;
}
