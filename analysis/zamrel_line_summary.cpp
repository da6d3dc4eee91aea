#include "analysis/zamrel_line_summary.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace {

constexpr std::size_t kFan = ZamrelLineSummary::kFan;
constexpr std::size_t kLeaf = ZamrelLineSummary::kLeaf;

using zamrel_stretch_detail::first_after;
using zamrel_stretch_detail::half_sum;

// Samples (or trapezoids) in a unit of the sums' level `level`.
std::size_t unit_size(std::size_t level) { return kLeaf << (3 * level); }

bool same_object(const std::weak_ptr<const DataHistory>& kept, const ZamrelLineSummary::Line& line) {
  return line && kept.lock() == line;
}

// Makes the units of each level above the first from kFan units below, as
// far as the level below is complete.
template <class T, class Merge>
void grow_levels(std::vector<ZamrelBlockList<T>>& levels, Merge merge) {
  for (std::size_t level = 0; level < levels.size() && levels[level].size() >= kFan; ++level) {
    if (level + 1 == levels.size()) levels.emplace_back();
    const ZamrelBlockList<T>& below = levels[level];
    ZamrelBlockList<T>& above = levels[level + 1];
    for (std::size_t u = above.size(); u < below.size() / kFan; ++u) above.push_back(merge(level, below, u * kFan));
  }
}

double sum_of_fan(std::size_t, const ZamrelBlockList<double>& below, std::size_t first) {
  double sum = 0;
  for (std::size_t k = first; k < first + kFan; ++k) sum += below[k];
  return sum;
}

// Items first .. last - 1 (samples, or trapezoids) as runs at the two ends
// of fewer than kLeaf items, which `walk(a, b)` takes item by item, and
// whole units between, `unit(level, u)`: at each level the units up to the
// next whole unit of the level above and from the last one, then the level
// above. Only the units that `levels` holds are taken; what lies beyond them
// is walked.
template <class T, class Walk, class Unit>
void cover(const std::vector<ZamrelBlockList<T>>& levels, std::size_t first, std::size_t last, Walk&& walk, Unit&& unit) {
  if (first >= last) return;
  std::size_t i = (first + kLeaf - 1) / kLeaf;
  std::size_t j = std::min(last / kLeaf, levels.empty() ? std::size_t{0} : levels[0].size());
  if (i >= j) {
    walk(first, last);
    return;
  }
  walk(first, i * kLeaf);
  walk(j * kLeaf, last);
  for (std::size_t level = 0;; ++level) {
    const std::size_t above = level + 1 < levels.size() ? levels[level + 1].size() : 0;
    const std::size_t i_up = (i + kFan - 1) / kFan * kFan;
    const std::size_t j_down = std::min(j / kFan, above) * kFan;
    if (i_up >= j_down) {
      for (std::size_t u = i; u < j; ++u) unit(level, u);
      return;
    }
    for (std::size_t u = i; u < i_up; ++u) unit(level, u);
    for (std::size_t u = j_down; u < j; ++u) unit(level, u);
    i = i_up / kFan;
    j = j_down / kFan;
  }
}

}  // namespace

void ZamrelLineSummary::clear() {
  line_.reset();
  samples_ = 0;
  first_time_ = 0;
  fine_keys_.clear();
  fine_bounds_.clear();
  block_keys_.clear();
  bounds_.clear();
  moments_.clear();
  charges_.clear();
  energies_.clear();
  voltage_.reset();
  voltage_samples_ = 0;
  voltage_first_time_ = 0;
}

bool ZamrelLineSummary::summarises(const Line& line) const {
  return same_object(line_, line) && line->time.size() >= samples_ && line->time[0] == first_time_;
}

bool ZamrelLineSummary::pairs_with(const Line& voltage) const {
  return integrates_ && same_object(voltage_, voltage) && voltage->time.size() >= voltage_samples_ &&
         voltage->time[0] == voltage_first_time_;
}

void ZamrelLineSummary::update(const Line& line) { update_to(line, line ? line->time.size() : 0); }

void ZamrelLineSummary::update(const Line& current, const Line& voltage) {
  update_to(current, voltage, current ? current->time.size() : 0);
}

void ZamrelLineSummary::update_to(const Line& line, std::size_t samples) {
  if (!line || line->time.empty() || samples == 0) return clear();
  samples = std::min(samples, line->time.size());
  if (!summarises(line)) clear();
  // Never back: what is summarised stays.
  samples = std::max(samples, samples_);
  line_ = line;
  first_time_ = line->time[0];
  grow_bounds(*line, samples);
  grow_moments(*line, samples);
  if (integrates_) grow_charges(*line, samples);
  samples_ = samples;
}

void ZamrelLineSummary::update_to(const Line& current, const Line& voltage, std::size_t samples) {
  integrates_ = true;
  update_to(current, samples);
  if (samples_ == 0 || !voltage || voltage->time.empty()) return;
  if (!pairs_with(voltage)) {
    energies_.clear();
    voltage_ = voltage;
    voltage_first_time_ = voltage->time[0];
  }
  voltage_samples_ = voltage->time.size();
  grow_energies(*current, samples_, *voltage);
}

void ZamrelLineSummary::follow(const Line& line, const Line& voltage) {
  if (samples_ > 0 && line) line_ = line;
  if (integrates_ && voltage_samples_ > 0 && voltage) voltage_ = voltage;
}

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const ZamrelLineSummary::Bounds& a, const ZamrelLineSummary::Bounds& b) {
  return same_bits(a.min, b.min) && same_bits(a.max, b.max);
}
bool same_bits(const ZamrelLineSummary::Moments& a, const ZamrelLineSummary::Moments& b) {
  return same_bits(a.sum, b.sum) && same_bits(a.squares, b.squares);
}
template <class T>
bool same_list(const ZamrelBlockList<T>& a, const ZamrelBlockList<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (!same_bits(a[k], b[k])) return false;
  }
  return true;
}
template <class T>
bool same_levels(const std::vector<ZamrelBlockList<T>>& a, const std::vector<ZamrelBlockList<T>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return same_list(x, y); });
}
template <class T>
bool same_list(const ZamrelRecentList<T>& a, const ZamrelRecentList<T>& b) {
  if (a.size() != b.size() || a.first_kept() != b.first_kept()) return false;
  for (std::size_t k = a.first_kept(); k < a.size(); ++k) {
    if (!same_bits(a[k], b[k])) return false;
  }
  return true;
}

}  // namespace

bool ZamrelLineSummary::operator==(const ZamrelLineSummary& o) const {
  return line_.lock() == o.line_.lock() && samples_ == o.samples_ && same_bits(first_time_, o.first_time_) &&
         fine_samples_ == o.fine_samples_ && same_list(fine_keys_, o.fine_keys_) &&
         same_list(fine_bounds_, o.fine_bounds_) && same_list(block_keys_, o.block_keys_) &&
         same_levels(bounds_, o.bounds_) && same_levels(moments_, o.moments_) && integrates_ == o.integrates_ &&
         same_levels(charges_, o.charges_) && same_levels(energies_, o.energies_) &&
         voltage_.lock() == o.voltage_.lock() && voltage_samples_ == o.voltage_samples_ &&
         same_bits(voltage_first_time_, o.voltage_first_time_);
}

void ZamrelLineSummary::grow_bounds(const DataHistory& line, std::size_t samples) {
  const std::size_t groups = samples / kFan;
  const ZamrelBlockList<double>& keys = line.time;
  const ZamrelBlockList<double>& values = line.value;
  const auto bounds_of = [&](std::size_t first, std::size_t count) {
    // A unit's samples lie side by side in one block of the history.
    const double* v = &values[first];
    Bounds b{v[0], v[0]};
    for (std::size_t k = 1; k < count; ++k) {
      b.min = std::min(b.min, v[k]);
      b.max = std::max(b.max, v[k]);
    }
    return b;
  };
  // Groups older than the newest fine_samples_ samples are not made, or
  // let go of a block at a time once they are.
  const std::size_t fine_groups = fine_samples_ / kFan;
  const std::size_t keep_from = groups > fine_groups ? groups - fine_groups : 0;
  if (fine_keys_.size() < keep_from) {
    fine_keys_.skip_to(keep_from);
    fine_bounds_.skip_to(keep_from);
  }
  for (std::size_t g = fine_keys_.size(); g < groups; ++g) {
    fine_keys_.push_back(keys[g * kFan]);
    fine_bounds_.push_back(bounds_of(g * kFan, kFan));
  }
  fine_keys_.release_before(keep_from);
  fine_bounds_.release_before(keep_from);
  // Units of kBlock samples straight from the samples, which gives the
  // extremes their groups would.
  if (bounds_.empty()) bounds_.emplace_back();
  for (std::size_t b = bounds_[0].size(); b < groups / kFan; ++b) {
    block_keys_.push_back(keys[b * kBlock]);
    bounds_[0].push_back(bounds_of(b * kBlock, kBlock));
  }
  grow_levels(bounds_, [](std::size_t, const ZamrelBlockList<Bounds>& below, std::size_t first) {
    Bounds b = below[first];
    for (std::size_t k = first + 1; k < first + kFan; ++k) {
      b.min = std::min(b.min, below[k].min);
      b.max = std::max(b.max, below[k].max);
    }
    return b;
  });
}

void ZamrelLineSummary::grow_moments(const DataHistory& line, std::size_t samples) {
  const std::size_t leaves = samples / kLeaf;
  if (leaves == 0) return;
  if (moments_.empty()) moments_.emplace_back();
  for (std::size_t u = moments_[0].size(); u < leaves; ++u) {
    // As the walk sums a block of its own (spread_of), over the unit's
    // values side by side in one block of the history.
    const double* v = &line.value[u * kLeaf];
    double sum = 0;
    for (std::size_t k = 0; k < kLeaf; ++k) sum += v[k];
    const double mean = sum / static_cast<double>(kLeaf);
    double squares = 0;
    for (std::size_t k = 0; k < kLeaf; ++k) squares += (v[k] - mean) * (v[k] - mean);
    moments_[0].push_back({sum, squares});
  }
  // The pairwise update of the squared deviations, as the walk merges its blocks.
  grow_levels(moments_, [](std::size_t level, const ZamrelBlockList<Moments>& below, std::size_t first) {
    const double n = static_cast<double>(unit_size(level));
    Moments m = below[first];
    double before = n;
    for (std::size_t k = first + 1; k < first + kFan; ++k) {
      const double delta = below[k].sum / n - m.sum / before;
      m.squares += below[k].squares + delta * delta * before * n / (before + n);
      m.sum += below[k].sum;
      before += n;
    }
    return m;
  });
}

double ZamrelLineSummary::charge(const DataHistory& current, std::size_t first, std::size_t last) const {
  const ZamrelHistorySamples samples(current);
  double sum = 0;
  for (std::size_t i = first + 1; i <= last; ++i) {
    sum += (samples.time(i) - samples.time(i - 1)) * half_sum(samples.value(i), samples.value(i - 1));
  }
  return sum;
}

void ZamrelLineSummary::grow_charges(const DataHistory& line, std::size_t samples) {
  // A unit's last trapezoid ends at the next unit's first sample.
  const std::size_t leaves = (samples - 1) / kLeaf;
  if (leaves == 0) return;
  if (charges_.empty()) charges_.emplace_back();
  for (std::size_t u = charges_[0].size(); u < leaves; ++u) {
    // The unit's samples lie side by side in one block; its last trapezoid
    // ends in the next unit, which may begin the next block.
    const std::size_t first = u * kLeaf;
    const double *t = &line.time[first], *v = &line.value[first];
    double sum = 0;
    for (std::size_t k = 1; k < kLeaf; ++k) sum += (t[k] - t[k - 1]) * half_sum(v[k], v[k - 1]);
    const std::size_t end = first + kLeaf;
    sum += (line.time[end] - t[kLeaf - 1]) * half_sum(line.value[end], v[kLeaf - 1]);
    charges_[0].push_back(sum);
  }
  grow_levels(charges_, sum_of_fan);
}

void ZamrelLineSummary::grow_energies(const DataHistory& current, std::size_t samples, const DataHistory& voltage) {
  const std::size_t leaves = (samples - 1) / kLeaf;
  if (leaves == 0) return;
  if (energies_.empty()) energies_.emplace_back();
  std::size_t u = energies_[0].size();
  const double voltage_end = voltage.time.back();
  if (u >= leaves || !(current.time[(u + 1) * kLeaf] <= voltage_end)) return;
  // One nearest-time walk through every unit that is final now, started as
  // the stretch's walk starts (see current_integrals): from the first
  // voltage sample of the last time before the first current sample.
  const ZamrelHistorySamples cs(current), vs(voltage);
  std::size_t offset = first_after(vs, cs.time(u * kLeaf), false);
  if (offset > 0) offset = first_after(vs, vs.time(offset - 1), false);
  // ZamrelNearestTime's walk over the voltage line from there, written out
  // here so that it inlines: called per sample, it was most of this
  // function's work.
  const std::size_t n = vs.size();
  std::size_t next = offset;  // the first sample at or after the time before
  std::size_t run = offset;   // the first sample of the time of sample next - 1
  const auto volts = [&](double t) {
    for (; next < n && vs.time(next) < t; ++next) {
      if (next == offset || vs.time(next) != vs.time(next - 1)) run = next;
    }
    std::size_t best = next < n ? next : run;
    if (next > offset && next < n && !(std::fabs(vs.time(next) - t) < std::fabs(vs.time(run) - t))) best = run;
    const double distance = std::fabs(vs.time(best) - t);
    while (best > offset && std::fabs(vs.time(best - 1) - t) == distance) --best;
    return vs.value(best);
  };
  double previous_t = cs.time(u * kLeaf);
  double previous_p = volts(previous_t) * cs.value(u * kLeaf);
  for (; u < leaves && current.time[(u + 1) * kLeaf] <= voltage_end; ++u) {
    // Samples 1 .. kLeaf - 1 of the unit lie side by side in one block; the
    // last trapezoid ends at the next unit's first.
    const double *times = &current.time[u * kLeaf], *values = &current.value[u * kLeaf];
    double energy = 0;
    const auto add = [&](double t, double i) {
      const double p = volts(t) * i;
      energy += (t - previous_t) * half_sum(p, previous_p);
      previous_t = t;
      previous_p = p;
    };
    for (std::size_t k = 1; k < kLeaf; ++k) add(times[k], values[k]);
    add(current.time[(u + 1) * kLeaf], current.value[(u + 1) * kLeaf]);
    energies_[0].push_back(energy);
  }
  grow_levels(energies_, sum_of_fan);
}

template <class Take, class TakeUnit>
void ZamrelLineSummary::take_groups(const DataHistory& line, std::size_t first, std::size_t last, Take& take,
                                    TakeUnit& take_unit) const {
  // The kept groups are the newest: an old run reads its samples, which lie
  // side by side in a block of the history (kBlock divides its block size).
  const std::size_t fine = std::clamp(fine_bounds_.first_kept(), first, last);
  line.value.for_each(first * kFan, fine * kFan, take);
  for (std::size_t g = fine; g < last; ++g) take_unit(fine_bounds_[g]);
}

void ZamrelLineSummary::extent(const DataHistory& line, std::size_t first, std::size_t last, double& lo, double& hi) const {
  const ZamrelBlockList<double>& values = line.value;
  lo = hi = values[first];
  const auto take = [&](double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  const auto take_unit = [&](const Bounds& b) {
    lo = std::min(lo, b.min);
    hi = std::max(hi, b.max);
  };
  // Samples up to the first whole group and after the last one, then level
  // by level the units at the two ends of what is left, until a level holds
  // it in a few units. Each end is a run inside one block.
  std::size_t i = first + 1, j = last + 1;
  if (j - i <= 2 * kFan) return values.for_each(i, j, take);
  std::size_t i_up = (i + kFan - 1) / kFan * kFan, j_down = j / kFan * kFan;
  values.for_each(i, i_up, take);
  values.for_each(j_down, j, take);
  i = i_up / kFan;
  j = j_down / kFan;
  if (bounds_.empty() || bounds_[0].empty() || j - i <= 2 * kFan) return take_groups(line, i, j, take, take_unit);
  i_up = (i + kFan - 1) / kFan * kFan;
  j_down = j / kFan * kFan;
  take_groups(line, i, i_up, take, take_unit);
  take_groups(line, j_down, j, take, take_unit);
  i = i_up / kFan;
  j = j_down / kFan;
  for (std::size_t level = 0;; ++level) {
    const ZamrelBlockList<Bounds>& units = bounds_[level];
    if (level + 1 == bounds_.size() || j - i <= 2 * kFan) {
      units.for_each(i, j, take_unit);
      return;
    }
    i_up = (i + kFan - 1) / kFan * kFan;
    j_down = j / kFan * kFan;
    units.for_each(i, i_up, take_unit);
    units.for_each(j_down, j, take_unit);
    i = i_up / kFan;
    j = j_down / kFan;
  }
}

std::optional<ZamrelLineStats> ZamrelLineSummary::stats(const DataHistory& line, ZamrelSampleRange range) const {
  if (range.count() == 0) return std::nullopt;
  const ZamrelHistorySamples samples(line);
  ZamrelLineStats stats;
  stats.count = range.count();
  stats.minimum = stats.maximum = samples.value(range.first);
  double n = 0, sum = 0, squares = 0;
  const auto add = [&](double count, double part_sum, double part_squares) {
    if (n > 0) {
      const double delta = part_sum / count - sum / n;
      part_squares += delta * delta * n * count / (n + count);
    }
    n += count;
    sum += part_sum;
    squares += part_squares;
  };
  cover(
      moments_, range.first, range.last,
      [&](std::size_t a, std::size_t b) {
        if (a == b) return;
        const auto spread = zamrel_stretch_detail::spread_of(samples, {a, b}, 1.0, &stats);
        add(static_cast<double>(b - a), spread.sum, spread.squares);
      },
      [&](std::size_t level, std::size_t u) {
        // A unit of the sums' level k is one of the bounds' level k + 1.
        const Bounds& b = bounds_[level + 1][u];
        stats.minimum = std::min(stats.minimum, b.min);
        stats.maximum = std::max(stats.maximum, b.max);
        const Moments& m = moments_[level][u];
        add(static_cast<double>(unit_size(level)), m.sum, m.squares);
      });
  // Readings near the largest double overflow the units' sums: the walk
  // sums them scaled.
  if (!std::isfinite(sum) || !std::isfinite(squares)) return line_stats(samples, range);
  stats.mean = sum / n;
  if (stats.count > 1) stats.std_dev = std::sqrt(squares / (n - 1));
  return stats;
}

double ZamrelLineSummary::energy(const DataHistory& current, std::size_t first, std::size_t last,
                                 const DataHistory& voltage) const {
  const ZamrelHistorySamples cs(current), vs(voltage);
  double sum = 0;
  cover(
      energies_, first, last,
      [&](std::size_t a, std::size_t b) {
        if (a < b) sum += *current_integrals(cs, {a, b + 1}, vs).energy;
      },
      [&](std::size_t level, std::size_t u) { sum += energies_[level][u]; });
  return sum;
}

ZamrelCurrentIntegrals ZamrelLineSummary::integrals(const DataHistory& current, ZamrelSampleRange range,
                                                    const DataHistory& voltage) const {
  ZamrelCurrentIntegrals out;
  if (range.count() < 2) return out;
  const ZamrelHistorySamples cs(current), vs(voltage);
  // Trapezoid k runs from sample k to k + 1.
  const std::size_t first = range.first, last = range.last - 1;
  const auto charge_of = [&](std::size_t a, std::size_t b) {
    double sum = 0;
    cover(
        charges_, a, b, [&](std::size_t p, std::size_t q) { sum += charge(current, p, q); },
        [&](std::size_t level, std::size_t u) { sum += charges_[level][u]; });
    return sum;
  };
  out.charge = charge_of(first, last);
  if (!voltage.time.empty()) {
    // Current samples at or after the last voltage time all pair with its
    // first sample of that time, and no unit of theirs is final yet: where
    // they are more than a unit's worth (a voltage board gone quiet), their
    // energy is that voltage times their charge; fewer are walked.
    const double voltage_end = voltage.time.back();
    const std::size_t settled = std::clamp(first_after(cs, voltage_end, false), first, last);
    if (last - settled < kLeaf) {
      out.energy = energy(current, first, last, voltage);
    } else {
      out.energy = energy(current, first, settled, voltage) +
                   vs.value(first_after(vs, voltage_end, false)) * charge_of(settled, last);
    }
  }
  // Sums of units that overflow: the walk, which halves each trapezoid's
  // sides before it adds them, answers.
  if (!std::isfinite(*out.charge) || (out.energy && !std::isfinite(*out.energy))) {
    return current_integrals(cs, range, vs);
  }
  return out;
}
