#pragma once

#include <optional>
#include <string>
#include <vector>

// An ordinary least-squares straight line y = slope * x + intercept.
struct ZamrelLinearFit {
  double slope = 0;
  double intercept = 0;
  // 1 - SS_res / SS_tot; exactly 0 when every y is the same (SS_tot = 0).
  double r_squared = 0;
  double x_min = 0;
  double x_max = 0;
  // The standard errors of slope and intercept and their covariance, from
  // the residuals' variance SS_res / (n - 2); none below 3 points, where the
  // line passes through every point and the residuals say nothing.
  struct Errors {
    double slope = 0;
    double intercept = 0;
    double covariance = 0;
  };
  std::optional<Errors> errors;
};

// The fit through the points (x[i], y[i]). None when the line is not
// defined: fewer than 2 points, lists of different lengths, a non-finite
// value, or every x the same.
std::optional<ZamrelLinearFit> fit_linear(const std::vector<double>& x, const std::vector<double>& y);

// The fit's legend text: "y = <m>x + <b>\nR² = <r>", each with 4 decimals (in
// exponent notation from 1e9 on, format_number); a negative intercept keeps
// its sign after the plus ("x + -0.2500").
std::string linear_fit_label(const ZamrelLinearFit& fit);

// `count` evenly spaced x values from x_min to x_max, both ends exact, with
// the fit's y at each.
void linear_fit_curve(const ZamrelLinearFit& fit, int count, std::vector<double>& x, std::vector<double>& y);
