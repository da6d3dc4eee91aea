#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/zamrel_gaps.h"

// When a change of a board's current counts as a load step.
struct ZamrelStepRules {
  // The change: at least this fraction of the larger of the two currents,
  // and at least this many mA.
  double min_change_fraction = 0.10;
  double min_change_ma = 5.0;
  // A settled stretch: every current within this fraction of the stretch's
  // mean or this many mA, whichever is larger (so that a stretch at rest,
  // near 0 mA, settles too), for at least this long and this many samples.
  double settle_fraction = 0.02;
  double settle_ma = 1.0;
  double min_stretch_s = 0.5;
  std::size_t min_stretch_samples = 5;
  // The samples between the two stretches (the edge) span at most this long.
  double max_edge_s = 0.2;
};

// One load step: the settled stretches before and after it, their mean
// currents (mA) and voltages (V), and the charge the board delivered from
// the start of the run until the step.
struct ZamrelLoadStep {
  double time = 0;        // run time of the stretch before's last sample
  double charge_mah = 0;  // ∫I dt up to that sample, signed as the current
  double i1_ma = 0, i2_ma = 0;
  double v1 = 0, v2 = 0;
  // The internal resistance the step shows: R = −ΔV/ΔI, in ohms.
  double ohms() const { return -(v2 - v1) / ((i2_ma - i1_ma) / 1000.0); }
};

// Finds one board's load steps over its samples, taken in time order over
// its two lines (a voltage before a current of the same time), in the
// stored units. A stretch is made of current samples in a row that all lie
// within the settle band of their mean; it ends at the first sample that
// does not, at a gap, or at finish(). A step joins two settled stretches
// whose means differ by the change, with no gap between them and an edge
// short enough; its voltages are the means of the voltage samples within
// each stretch's times, and a stretch without one gives no step. The step
// is known once the stretch after it ends. The charge is the trapezoid
// rule over the current samples, never across a gap, as the running
// counter (analysis/zamrel_running_counter.h) keeps it. Constant memory and
// constant work per sample.
class ZamrelStepFinder {
 public:
  explicit ZamrelStepFinder(ZamrelStepRules rules = {}) : rules_(rules) {}

  // `gaps` are the board's as of this sample.
  void add_voltage(double t, double volts, const std::vector<ZamrelGap>& gaps);
  void add_current(double t, double milliamps, const std::vector<ZamrelGap>& gaps);
  // The samples are all in: the stretch still open ends.
  void finish();

  // Every step found so far, in order.
  const std::vector<ZamrelLoadStep>& steps() const { return steps_; }
  // Those found since the last call.
  std::vector<ZamrelLoadStep> take_new();
  double charge_mah() const { return charge_mas_ / 3600.0; }

 private:
  struct Stretch {
    double first_t = 0, last_t = 0;
    std::size_t count = 0;
    double sum_i = 0, min_i = 0, max_i = 0;
    double sum_v = 0;
    std::size_t count_v = 0;
    double charge_mas = 0;  // at last_t
    double mean_i() const { return sum_i / static_cast<double>(count); }
  };
  // Volts summed over a time, and the latest time's share of them.
  struct VoltSums {
    double sum = 0;
    std::size_t count = 0;
    double last_t = 0;
    double last_sum = 0;
    std::size_t last_count = 0;
  };

  bool fits(const Stretch& s, double milliamps) const;
  bool settled(const Stretch& s) const;
  // The open stretch ends; `gap` when a gap follows it.
  void end_stretch(bool gap);
  void begin_stretch(double t, double milliamps);

  ZamrelStepRules rules_;
  std::vector<ZamrelLoadStep> steps_;
  std::size_t taken_ = 0;
  double charge_mas_ = 0;
  std::optional<double> last_current_t_;
  double last_current_ = 0;
  std::optional<double> last_voltage_t_;
  std::optional<Stretch> open_;
  // The last settled stretch, while a step may still follow it.
  std::optional<Stretch> before_;
  // The edge since `before_`: the first and last sample's times.
  std::optional<double> edge_first_, edge_last_;
  // Voltages since the latest current sample.
  VoltSums pending_v_;
};
