/*
 * Advances a battery model through a repeating load schedule and reports its terminal voltage and
 * what it has delivered. run_for() cuts the requested time into spans that end with a step or with
 * the request, and adds each span's charge and energy to the totals. Voltage at a moment and
 * energy over a charge both come from kCurve, one by interpolation, the other by area. They share
 * drawn_mas_, the charge drawn in mA·s, which reading() and empty() only read.
 */
#include "sim/zamrel_sim_cell.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// Fractions must rise strictly from 0 to 1, because both curve functions divide by the gap between
// neighbours.
struct CurvePoint {
  double fraction;
  double volts;
};

// Kept in step with the table in docs/simulated-cell.md.
constexpr CurvePoint kCurve[] = {
    {0.00, 4.20}, {0.05, 4.06}, {0.10, 3.98}, {0.20, 3.87}, {0.30, 3.80}, {0.40, 3.75}, {0.50, 3.71},
    {0.60, 3.67}, {0.70, 3.62}, {0.80, 3.56}, {0.90, 3.45}, {0.95, 3.34}, {0.98, 3.20}, {1.00, 3.00},
};

// ∫0^f OCV(x) dx, exact for the piecewise-linear curve.
double curve_area(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  double area = 0.0;
  for (std::size_t k = 1; k < std::size(kCurve); ++k) {
    const CurvePoint& a = kCurve[k - 1];
    const CurvePoint& b = kCurve[k];
    // A segment starting past the fraction would subtract area, since `end` would lie before its
    // start. For 0.10 the sum is 0.2065 + 0.2010 = 0.4075.
    if (fraction <= a.fraction) break;
    const double end = std::min(fraction, b.fraction);
    const double v_end = a.volts + (b.volts - a.volts) * (end - a.fraction) / (b.fraction - a.fraction);
    area += 0.5 * (a.volts + v_end) * (end - a.fraction);
  }
  return area;
}

constexpr double kSecondsPerHour = 3600.0;
// A loop over the schedule's steps is also bounded by a count: steps shorter
// than the precision of the time would never end it otherwise.
constexpr int kMaxStepsPerRun = 10000000;

}  // namespace

ZamrelSimCell::ZamrelSimCell(ZamrelSimCellOptions options) : options_(std::move(options)) {}

double ZamrelSimCell::open_circuit_volts(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  for (std::size_t k = 1; k < std::size(kCurve); ++k) {
    const CurvePoint& a = kCurve[k - 1];
    const CurvePoint& b = kCurve[k];
    if (fraction <= b.fraction) {
      return a.volts + (b.volts - a.volts) * (fraction - a.fraction) / (b.fraction - a.fraction);
    }
  }
  return kCurve[std::size(kCurve) - 1].volts;
}

bool ZamrelSimCell::empty() const {
  return options_.capacity_mah > 0 && drawn_mas_ >= options_.capacity_mah * kSecondsPerHour;
}

double ZamrelSimCell::open_circuit_now() const {
  if (options_.capacity_mah <= 0) return options_.emf_v;
  return open_circuit_volts(drawn_mas_ / (options_.capacity_mah * kSecondsPerHour));
}

double ZamrelSimCell::open_circuit_area(double from_mas, double to_mas) const {
  if (options_.capacity_mah <= 0) return options_.emf_v * (to_mas - from_mas);
  const double capacity_mas = options_.capacity_mah * kSecondsPerHour;
  // The curve's area is taken over the fraction drawn, so the capacity scales it to charge.
  return capacity_mas * (curve_area(to_mas / capacity_mas) - curve_area(from_mas / capacity_mas));
}

double ZamrelSimCell::load_milliamps() const {
  const std::vector<ZamrelSimLoadStep>& steps = options_.load.steps();
  return empty() || steps.empty() ? 0.0 : steps[step_].milliamps;
}

void ZamrelSimCell::run_for(double seconds) {
  if (!(seconds > 0)) return;
  const std::vector<ZamrelSimLoadStep>& steps = options_.load.steps();
  const double capacity_mas = options_.capacity_mah * kSecondsPerHour;
  for (int guard = 0; seconds > 0 && guard < kMaxStepsPerRun; ++guard) {
    const double left = steps.empty() ? seconds : steps[step_].seconds - into_step_;
    const double span = std::min(seconds, left);
    const double milliamps = load_milliamps();
    double drawing = span;
    // A load above zero means the cell is not empty, so some charge is left here. With 1 mAh (3600
    // mA·s) at 500 mA, a 10 s span draws for only 7.2 s.
    if (milliamps > 0 && options_.capacity_mah > 0) drawing = std::min(span, (capacity_mas - drawn_mas_) / milliamps);
    if (milliamps > 0 && drawing > 0) {
      const double from = drawn_mas_;
      double to = from + milliamps * drawing;
      // Landing exactly on the capacity, not a rounding error short of it, makes empty() true for
      // the next span.
      if (options_.capacity_mah > 0 && (drawing < span || to > capacity_mas)) to = capacity_mas;
      const double amps = milliamps / 1000.0;
      // V·I = OCV·I − R·I²: the first integrates over the charge, the second is steady.
      const double mws = open_circuit_area(from, to) - options_.internal_ohm * amps * amps * drawing * 1000.0;
      drawn_mas_ = to;
      delivered_.mah += (to - from) / kSecondsPerHour;
      delivered_.mwh += mws / kSecondsPerHour;
    }
    // Time counts in full even when the cell runs empty within the span or the load is 0 mA.
    delivered_.seconds += span;
    seconds -= span;
    if (steps.empty()) break;
    if (span >= left) {
      step_ = (step_ + 1) % steps.size();
      into_step_ = 0.0;
    } else {
      into_step_ += span;
    }
  }
}

ZamrelSimCircuit::Reading ZamrelSimCell::reading() const {
  const double milliamps = load_milliamps();
  return {open_circuit_now() - options_.internal_ohm * milliamps / 1000.0, milliamps};
}
