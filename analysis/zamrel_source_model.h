#pragma once

#include <optional>

#include "analysis/zamrel_linear_fit.h"

// A V/I line read as a source with an internal resistance: V = Voc - R·I.
// Volts and ohms; each error is the standard error carried over from the
// fit's (first order), present when the fit has its errors.
struct ZamrelSourceModel {
  double open_circuit_volts = 0;
  double internal_ohms = 0;
  std::optional<double> open_circuit_error;
  std::optional<double> internal_error;
};

// `fit` of volts over milliamperes when `current_on_x`, else of
// milliamperes over volts, whose inverse is then read. None when the line
// has no such reading: a flat line of current over voltage, or a result that
// is not finite.
std::optional<ZamrelSourceModel> source_model(const ZamrelLinearFit& fit, bool current_on_x);
