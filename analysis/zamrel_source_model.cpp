#include "analysis/zamrel_source_model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kOhmsPerVoltPerMilliamp = 1000.0;

bool finite(const ZamrelSourceModel& m) {
  return std::isfinite(m.open_circuit_volts) && std::isfinite(m.internal_ohms) &&
         (!m.open_circuit_error || std::isfinite(*m.open_circuit_error)) &&
         (!m.internal_error || std::isfinite(*m.internal_error));
}

}  // namespace

std::optional<ZamrelSourceModel> source_model(const ZamrelLinearFit& fit, bool current_on_x) {
  ZamrelSourceModel model;
  const double a = fit.slope, b = fit.intercept;
  if (current_on_x) {
    // V = b + a·I: Voc is the intercept, R minus the slope.
    model.open_circuit_volts = b;
    model.internal_ohms = -a * kOhmsPerVoltPerMilliamp + 0.0;  // no "-0" for a flat line
    if (fit.errors) {
      model.open_circuit_error = fit.errors->intercept;
      model.internal_error = fit.errors->slope * kOhmsPerVoltPerMilliamp;
    }
  } else {
    // I = a·V + b, so V = -b/a + I/a: Voc = -b/a, R = -1/a. The errors by
    // the partial derivatives, the slope's and intercept's covariance kept.
    if (a == 0) return std::nullopt;
    model.open_circuit_volts = -b / a;
    model.internal_ohms = -kOhmsPerVoltPerMilliamp / a;
    if (fit.errors) {
      const ZamrelLinearFit::Errors& e = *fit.errors;
      const double d_slope = b / (a * a), d_intercept = -1.0 / a;
      const double variance = d_slope * d_slope * e.slope * e.slope + d_intercept * d_intercept * e.intercept * e.intercept +
                              2.0 * d_slope * d_intercept * e.covariance;
      model.open_circuit_error = std::sqrt(std::max(0.0, variance));
      model.internal_error = kOhmsPerVoltPerMilliamp * e.slope / (a * a);
    }
  }
  if (!finite(model)) return std::nullopt;
  return model;
}
