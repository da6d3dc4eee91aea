#include "analysis/zamrel_summarised_line.h"

#include <algorithm>

#include "analysis/zamrel_gap_sides.h"

namespace {

using zamrel_stretch_detail::first_after;

// The integrals of a range of current samples on one side of the gaps,
// paired with the voltage samples v_first .. v_last - 1 of that side. The
// summary's units pair each current sample with the nearest voltage sample
// of the whole line; for a current sample between the first and the last
// voltage time of its side that is the nearest on its side too (every
// voltage sample beyond a gap is farther than one of the side's own), so the
// units are read there and the ends beyond those times walked. Charges
// never pair: the summary gives them over the whole range.
ZamrelCurrentIntegrals side_integrals(const ZamrelLineSummary* summary, const DataHistory& current,
                                      ZamrelSampleRange range, const DataHistory& voltage, std::size_t v_first,
                                      std::size_t v_last) {
  const ZamrelHistorySamples cs(current), vs(voltage);
  const ZamrelLineSlice<ZamrelHistorySamples> side(vs, v_first, v_last);
  if (!summary || range.count() < 2) return current_integrals(cs, range, side);
  ZamrelCurrentIntegrals out;
  out.charge = summary->integrals(current, range, voltage).charge;
  if (side.size() == 0) return out;
  const std::size_t inner_first = std::max(range.first, first_after(cs, side.time(0), false));
  const std::size_t inner_last = std::min(range.last, first_after(cs, side.time(side.size() - 1), true));
  const auto walked = [&](std::size_t a, std::size_t b) {
    return a + 1 < b ? *current_integrals(cs, {a, b}, side).energy : 0.0;
  };
  if (inner_first + 1 >= inner_last) {
    out.energy = walked(range.first, range.last);
    return out;
  }
  // Trapezoids up to the inner range's first sample, those within it, and
  // those from its last sample on.
  out.energy = walked(range.first, inner_first + 1) +
               *summary->integrals(current, {inner_first, inner_last}, voltage).energy +
               walked(inner_last - 1, range.last);
  return out;
}

// The same over a range that gaps may cut: each side on its own, as
// current_integrals with gaps adds them.
ZamrelCurrentIntegrals integrals_across_sides(const ZamrelLineSummary* summary, const DataHistory& current,
                                              ZamrelSampleRange range, const DataHistory& voltage,
                                              const std::vector<ZamrelGap>& gaps) {
  ZamrelCurrentIntegrals out;
  if (range.count() < 2) return out;
  const ZamrelHistorySamples cs(current), vs(voltage);
  const std::vector<std::size_t> i_sides = side_starts(cs, gaps), v_sides = side_starts(vs, gaps);
  double charge = 0, energy = 0;
  bool paired = false;
  for (std::size_t side = 0; side + 1 < i_sides.size(); ++side) {
    const std::size_t first = std::max(range.first, i_sides[side]), last = std::min(range.last, i_sides[side + 1]);
    if (first >= last) continue;
    const ZamrelCurrentIntegrals part =
        side_integrals(summary, current, {first, last}, voltage, v_sides[side], v_sides[side + 1]);
    if (part.charge) charge += *part.charge;
    if (part.energy) energy += *part.energy;
    paired |= v_sides[side] < v_sides[side + 1];
  }
  out.charge = charge;
  if (paired) out.energy = energy;
  return out;
}

}  // namespace

ZamrelStretchSummary summarize_stretch_from_summaries(const ZamrelSummarisedLine& voltage,
                                                      const ZamrelSummarisedLine& current, double t0, double t1,
                                                      const std::vector<ZamrelGap>& gaps) {
  const DataHistory none;
  const DataHistory& v_data = voltage.samples ? *voltage.samples : none;
  const DataHistory& i_data = current.samples ? *current.samples : none;
  const ZamrelHistorySamples v_samples(v_data), i_samples(i_data);
  const ZamrelLineSummary* v_summary =
      voltage.summary && voltage.summary->summarises(voltage.samples) ? voltage.summary : nullptr;
  const ZamrelLineSummary* i_summary =
      current.summary && current.summary->summarises(current.samples) ? current.summary : nullptr;

  ZamrelStretchSummary summary;
  summary.start = std::min(t0, t1);
  summary.end = std::max(t0, t1);
  const ZamrelSampleRange v_range = samples_between(v_samples, t0, t1);
  const ZamrelSampleRange i_range = samples_between(i_samples, t0, t1);
  summary.voltage = v_summary ? v_summary->stats(v_data, v_range) : line_stats(v_samples, v_range);
  summary.current = i_summary ? i_summary->stats(i_data, i_range) : line_stats(i_samples, i_range);
  // Without a voltage sample there is no energy to pair.
  const bool paired = i_summary && i_summary->integrates() && (v_data.time.empty() || i_summary->pairs_with(voltage.samples));
  const ZamrelCurrentIntegrals integrals =
      !gaps.empty() ? integrals_across_sides(paired ? i_summary : nullptr, i_data, i_range, v_data, gaps)
      : paired      ? i_summary->integrals(i_data, i_range, v_data)
                    : current_integrals(i_samples, i_range, v_samples);
  if (integrals.charge) summary.charge = charge_from_milliamp_seconds(*integrals.charge);
  if (integrals.energy) summary.energy = energy_from_volt_milliamp_seconds(*integrals.energy);
  summary.integrated_span = span_of(i_samples, i_range, gaps);
  return summary;
}
