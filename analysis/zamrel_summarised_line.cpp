#include "analysis/zamrel_summarised_line.h"

#include <algorithm>

ZamrelStretchSummary summarize_stretch_from_summaries(const ZamrelSummarisedLine& voltage,
                                                      const ZamrelSummarisedLine& current, double t0, double t1) {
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
      paired ? i_summary->integrals(i_data, i_range, v_data) : current_integrals(i_samples, i_range, v_samples);
  if (integrals.charge) summary.charge = charge_from_milliamp_seconds(*integrals.charge);
  if (integrals.energy) summary.energy = energy_from_volt_milliamp_seconds(*integrals.energy);
  return summary;
}
