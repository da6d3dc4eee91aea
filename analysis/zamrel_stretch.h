#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "analysis/zamrel_nearest_time.h"

// Statistics and integrals over a time stretch of the sample lines, read
// where the samples are. A line is any view with `size()`, `time(i)` and
// `value(i)`, times not decreasing; nothing here copies it. Values are in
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

// ∫ value dt over the samples of the range by the trapezoid rule, in the
// value's unit times seconds: a gap between two samples is bridged by the
// straight line between them. None below two samples.
template <class Samples>
std::optional<double> trapezoid_integral(const Samples& samples, ZamrelSampleRange range);

// ∫ V·I dt over the current samples of the range by the trapezoid rule, each
// current sample paired with the voltage sample nearest to it in time in the
// whole voltage line (the export's pairing, ZamrelNearestTime), in V·mA·s.
// None below two current samples or without a voltage sample.
template <class Current, class Voltage>
std::optional<double> power_integral(const Current& current, ZamrelSampleRange range, const Voltage& voltage);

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
  double duration() const { return end - start; }
};

template <class Voltage, class Current>
ZamrelStretchSummary summarize_stretch(const Voltage& voltage, const Current& current, double t0, double t1);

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
template <class Samples>
class Tail {
 public:
  Tail(const Samples& samples, std::size_t offset) : samples_(&samples), offset_(offset) {}
  std::size_t size() const { return samples_->size() - offset_; }
  double time(std::size_t i) const { return samples_->time(i + offset_); }

 private:
  const Samples* samples_;
  std::size_t offset_;
};

}  // namespace zamrel_stretch_detail

template <class Samples>
ZamrelSampleRange samples_between(const Samples& samples, double t0, double t1) {
  if (t1 < t0) std::swap(t0, t1);
  ZamrelSampleRange range;
  range.first = zamrel_stretch_detail::first_after(samples, t0, false);
  range.last = std::max(range.first, zamrel_stretch_detail::first_after(samples, t1, true));
  return range;
}

template <class Samples>
std::optional<ZamrelLineStats> line_stats(const Samples& samples, ZamrelSampleRange range) {
  if (range.count() == 0) return std::nullopt;
  ZamrelLineStats stats;
  stats.count = range.count();
  stats.minimum = stats.maximum = samples.value(range.first);
  double sum = 0;
  for (std::size_t i = range.first; i < range.last; ++i) {
    const double v = samples.value(i);
    sum += v;
    stats.minimum = std::min(stats.minimum, v);
    stats.maximum = std::max(stats.maximum, v);
  }
  stats.mean = sum / static_cast<double>(stats.count);
  if (stats.count > 1) {
    // Around the mean in a second pass: the sum of squares less the squared
    // sum cancels to noise on a steady line far from zero.
    double squares = 0;
    for (std::size_t i = range.first; i < range.last; ++i) {
      const double d = samples.value(i) - stats.mean;
      squares += d * d;
    }
    stats.std_dev = std::sqrt(squares / static_cast<double>(stats.count - 1));
  }
  return stats;
}

template <class Samples>
std::optional<double> trapezoid_integral(const Samples& samples, ZamrelSampleRange range) {
  if (range.count() < 2) return std::nullopt;
  double sum = 0;
  for (std::size_t i = range.first + 1; i < range.last; ++i) {
    sum += (samples.time(i) - samples.time(i - 1)) * (samples.value(i) + samples.value(i - 1)) / 2;
  }
  return sum;
}

template <class Current, class Voltage>
std::optional<double> power_integral(const Current& current, ZamrelSampleRange range, const Voltage& voltage) {
  using namespace zamrel_stretch_detail;
  if (range.count() < 2 || voltage.size() == 0) return std::nullopt;
  // The walk may start at the first voltage sample of the last time before
  // the stretch's first current sample: every earlier one is farther away,
  // or as far and then not the first of its time.
  std::size_t offset = first_after(voltage, current.time(range.first), false);
  if (offset > 0) offset = first_after(voltage, voltage.time(offset - 1), false);
  ZamrelNearestTime<Tail<Voltage>> nearest(Tail<Voltage>(voltage, offset));
  auto power = [&](std::size_t i) {
    const std::size_t v = *nearest.nearest(current.time(i)) + offset;
    return voltage.value(v) * current.value(i);
  };
  double sum = 0;
  double previous = power(range.first);
  for (std::size_t i = range.first + 1; i < range.last; ++i) {
    const double p = power(i);
    sum += (current.time(i) - current.time(i - 1)) * (p + previous) / 2;
    previous = p;
  }
  return sum;
}

template <class Voltage, class Current>
ZamrelStretchSummary summarize_stretch(const Voltage& voltage, const Current& current, double t0, double t1) {
  ZamrelStretchSummary summary;
  summary.start = std::min(t0, t1);
  summary.end = std::max(t0, t1);
  const ZamrelSampleRange v_range = samples_between(voltage, t0, t1);
  const ZamrelSampleRange i_range = samples_between(current, t0, t1);
  summary.voltage = line_stats(voltage, v_range);
  summary.current = line_stats(current, i_range);
  if (const auto charge = trapezoid_integral(current, i_range)) summary.charge = charge_from_milliamp_seconds(*charge);
  if (const auto energy = power_integral(current, i_range, voltage)) {
    summary.energy = energy_from_volt_milliamp_seconds(*energy);
  }
  return summary;
}
