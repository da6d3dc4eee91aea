#include <gtest/gtest.h>

#include <cmath>

#include "analysis/zamrel_linear_fit.h"
#include "analysis/zamrel_source_model.h"

namespace {

// x = 0, 1, 2 and y = 0, 2, 1: slope 0.5, intercept 0.5, residuals -0.5, 1,
// -0.5, so SS_res = 1.5 and the residuals' variance 1.5 / (3 - 2) = 1.5;
// Sxx = 2 and the mean of x is 1.
const std::vector<double> kFitX = {0, 1, 2};
const std::vector<double> kFitY = {0, 2, 1};

TEST(FitErrors, StandardErrorsOfSlopeAndInterceptFromTheResiduals) {
  const auto fit = fit_linear(kFitX, kFitY);
  ASSERT_TRUE(fit && fit->errors);
  EXPECT_DOUBLE_EQ(fit->slope, 0.5);
  EXPECT_DOUBLE_EQ(fit->intercept, 0.5);
  EXPECT_DOUBLE_EQ(fit->errors->slope, std::sqrt(1.5 / 2));                   // s² / Sxx
  EXPECT_DOUBLE_EQ(fit->errors->intercept, std::sqrt(1.5 * (1.0 / 3 + 0.5)));  // s² (1/n + x̄² / Sxx)
  EXPECT_DOUBLE_EQ(fit->errors->covariance, -0.75);                           // -x̄ s² / Sxx
  // Two points: the line passes through both and has no errors.
  const auto two = fit_linear({0, 1}, {0, 2});
  ASSERT_TRUE(two);
  EXPECT_FALSE(two->errors);
}

TEST(SourceModel, ReadsTheLineInEitherOrientation) {
  struct Case {
    const char* name;
    bool current_on_x;
    double voc, voc_error, ohms, ohms_error;
  };
  // Volts over mA: Voc = b, R = -1000 a. mA over volts: Voc = -b/a = -1 V,
  // R = -1000/a; the errors by the partial derivatives b/a² = 2 and -1/a = -2:
  // var Voc = 4·0.75 + 4·1.25 + 2·2·(-2)·(-0.75) = 14, se R = 1000 se_a / a².
  const Case cases[] = {
      {"current on x", true, 0.5, std::sqrt(1.25), -500.0, 1000.0 * std::sqrt(0.75)},
      {"voltage on x", false, -1.0, std::sqrt(14.0), -2000.0, 4000.0 * std::sqrt(0.75)},
  };
  const auto fit = fit_linear(kFitX, kFitY);
  ASSERT_TRUE(fit);
  for (const Case& c : cases) {
    const auto model = source_model(*fit, c.current_on_x);
    ASSERT_TRUE(model && model->open_circuit_error && model->internal_error) << c.name;
    EXPECT_NEAR(model->open_circuit_volts, c.voc, 1e-12) << c.name;
    EXPECT_NEAR(*model->open_circuit_error, c.voc_error, 1e-12) << c.name;
    EXPECT_NEAR(model->internal_ohms, c.ohms, 1e-9) << c.name;
    EXPECT_NEAR(*model->internal_error, c.ohms_error, 1e-9) << c.name;
  }
}

TEST(SourceModel, BothOrientationsOfAnExactSourceLineAgree) {
  // 5 V behind 4.7 Ω: V = 5 - 0.0047 V/mA · I.
  const std::vector<double> ma = {20, 80, 150, 300, 410};
  std::vector<double> volts;
  for (double i : ma) volts.push_back(5.0 - 0.0047 * i);
  for (bool current_on_x : {true, false}) {
    const auto fit = current_on_x ? fit_linear(ma, volts) : fit_linear(volts, ma);
    ASSERT_TRUE(fit);
    const auto model = source_model(*fit, current_on_x);
    ASSERT_TRUE(model) << current_on_x;
    EXPECT_NEAR(model->open_circuit_volts, 5.0, 1e-9) << current_on_x;
    EXPECT_NEAR(model->internal_ohms, 4.7, 1e-9) << current_on_x;
    EXPECT_NEAR(*model->open_circuit_error, 0.0, 1e-9) << current_on_x;
    EXPECT_NEAR(*model->internal_error, 0.0, 1e-9) << current_on_x;
  }
}

TEST(SourceModel, NoErrorsBelowThreePointsAndNoReadingOfAFlatCurrent) {
  const auto two = fit_linear({100, 200}, {4.5, 4.0});
  ASSERT_TRUE(two);
  const auto model = source_model(*two, true);
  ASSERT_TRUE(model);
  EXPECT_DOUBLE_EQ(model->open_circuit_volts, 5.0);
  EXPECT_DOUBLE_EQ(model->internal_ohms, 5.0);
  EXPECT_FALSE(model->open_circuit_error);
  EXPECT_FALSE(model->internal_error);
  // The same current at every voltage: a line with no source reading.
  const auto flat = fit_linear({3.0, 3.5, 4.0}, {120, 120, 120});
  ASSERT_TRUE(flat);
  EXPECT_FALSE(source_model(*flat, false));
  // Flat voltage over current is a source without resistance.
  const auto stiff = fit_linear({10, 20, 30}, {3.3, 3.3, 3.3});
  ASSERT_TRUE(stiff);
  EXPECT_EQ(source_model(*stiff, true)->internal_ohms, 0.0);
}

}  // namespace
