/*
 * Fits a least-squares line to paired values and turns the result into legend text or points to
 * draw. fit_linear turns down unusable input first, takes the slope from deviations about the
 * means, and then walks the points again for the residuals behind R² and the errors. The label and
 * the curve need only the finished fit.
 */
#include "analysis/zamrel_linear_fit.h"

#include <algorithm>
#include <cmath>

#include "analysis/zamrel_capture.h"
#include "texts/zamrel_number_format.h"

namespace {

std::string fixed4(double value) { return format_number(value, 4).toStdString(); }

}  // namespace

std::optional<ZamrelLinearFit> fit_linear(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() < 2 || x.size() != y.size()) return std::nullopt;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return std::nullopt;
  }
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  // Compared directly: the centred sum of equal values need not be exactly 0.
  if (*lo == *hi) return std::nullopt;

  const double x_mean = mean_of(x), y_mean = mean_of(y);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - x_mean) * (x[i] - x_mean);
    sxy += (x[i] - x_mean) * (y[i] - y_mean);
  }
  ZamrelLinearFit fit;
  fit.slope = sxy / sxx;
  fit.intercept = y_mean - fit.slope * x_mean;
  fit.x_min = *lo;
  fit.x_max = *hi;
  // Very close x values still get here: for 0 and 1e-200 the squared deviations underflow, sxx is
  // 0 and the slope comes out infinite or NaN.
  if (!std::isfinite(fit.slope) || !std::isfinite(fit.intercept)) return std::nullopt;

  double ss_res = 0, ss_tot = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double residual = y[i] - (fit.slope * x[i] + fit.intercept);
    ss_res += residual * residual;
    ss_tot += (y[i] - y_mean) * (y[i] - y_mean);
  }
  fit.r_squared = ss_tot == 0 ? 0.0 : 1.0 - ss_res / ss_tot;
  const std::size_t n = x.size();
  if (n >= 3) {
    // Points (0, 0), (1, 1), (2, 5) give 2.5x - 0.5 and ss_res 1.5, so the variance is 1.5 / 1,
    // the slope's error √0.75 and the covariance -0.75.
    const double variance = ss_res / static_cast<double>(n - 2);
    ZamrelLinearFit::Errors errors;
    errors.slope = std::sqrt(variance / sxx);
    errors.intercept = std::sqrt(variance * (1.0 / static_cast<double>(n) + x_mean * x_mean / sxx));
    errors.covariance = -x_mean * variance / sxx;
    fit.errors = errors;
  }
  return fit;
}

std::string linear_fit_label(const ZamrelLinearFit& fit) {
  return "y = " + fixed4(fit.slope) + "x + " + fixed4(fit.intercept) + "\nR\u00b2 = " + fixed4(fit.r_squared);
}

void linear_fit_curve(const ZamrelLinearFit& fit, int count, std::vector<double>& x, std::vector<double>& y) {
  x.clear();
  y.clear();
  if (count < 1) return;
  x.reserve(static_cast<std::size_t>(count));
  y.reserve(static_cast<std::size_t>(count));
  const double span = fit.x_max - fit.x_min;
  for (int k = 0; k < count; ++k) {
    // The last x is x_max itself, as the computed one could round off it; a count of 1 gives x_max
    // alone.
    const double xk = k == count - 1 ? fit.x_max : fit.x_min + span * k / std::max(1, count - 1);
    x.push_back(xk);
    y.push_back(fit.slope * xk + fit.intercept);
  }
}
