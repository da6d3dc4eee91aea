#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/zamrel_running_counter.h"
#include "analysis/zamrel_step_finder.h"
#include "analysis/zamrel_step_line.h"
#include "texts/zamrel_texts.h"

namespace {

// A stretch of a made-up board's run: the current going straight from one
// value to another (the same for a steady one) over a time, or a gap.
struct Piece {
  double seconds;
  double from_ma;
  double to_ma;
  bool gap = false;
};

struct MadeRun {
  std::vector<double> time, volts, milliamps;
  std::vector<ZamrelGap> gaps;
};

constexpr double kOhms = 0.2;
constexpr double kEmf = 4.0;

// Samples at `hz` along the pieces, each current with `noise_ma` (uniform,
// seeded) added and the voltage of a source of kOhms without noise.
MadeRun make_run(const std::vector<Piece>& pieces, double hz, double noise_ma = 0.0, bool relative_noise = false) {
  MadeRun run;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  double t = 0;
  for (const Piece& p : pieces) {
    if (p.gap) {
      run.gaps.push_back({run.time.empty() ? 0.0 : run.time.back(), t + p.seconds});
      t += p.seconds;
      continue;
    }
    const int n = static_cast<int>(std::lround(p.seconds * hz));
    for (int k = 0; k < n; ++k) {
      const double along = n > 1 ? static_cast<double>(k) / (n - 1) : 0.0;
      double ma = p.from_ma + (p.to_ma - p.from_ma) * along;
      ma += (relative_noise ? noise_ma * ma / 100.0 : noise_ma) * unit(rng);
      run.time.push_back(t);
      run.milliamps.push_back(ma);
      run.volts.push_back(kEmf - kOhms * ma / 1000.0);
      t += 1.0 / hz;
    }
  }
  return run;
}

std::vector<ZamrelLoadStep> find_steps(const MadeRun& run, bool with_voltage = true) {
  ZamrelStepFinder finder;
  for (std::size_t k = 0; k < run.time.size(); ++k) {
    if (with_voltage) finder.add_voltage(run.time[k], run.volts[k], run.gaps);
    finder.add_current(run.time[k], run.milliamps[k], run.gaps);
  }
  finder.finish();
  return finder.steps();
}

TEST(StepFinder, FindsTheStepsTheRulesAllowAndNoOthers) {
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    double hz;
    double noise;  // mA, or % of the current when relative
    bool relative;
    std::vector<std::pair<double, double>> steps;  // I1, I2 of each step found
  };
  const Case cases[] = {
      {"a clean step up and back",
       {{1, 100, 100}, {1, 500, 500}, {1, 100, 100}},
       25,
       0,
       false,
       {{100, 500}, {500, 100}}},
      {"noise within the settle band", {{1, 100, 100}, {1, 500, 500}}, 25, 1.5, true, {{100, 500}}},
      {"noise beyond the settle band", {{1, 100, 100}, {1, 500, 500}}, 25, 6, true, {}},
      {"a step from rest", {{1, 0, 0}, {1, 300, 300}}, 25, 0.8, false, {{0, 300}}},
      {"a step down to rest", {{1, 300, 300}, {1, 0, 0}}, 25, 0.8, false, {{300, 0}}},
      {"too short a stretch before", {{0.4, 100, 100}, {1, 500, 500}}, 25, 0, false, {}},
      {"too short a stretch after", {{1, 100, 100}, {0.4, 500, 500}, {1, 100, 100}}, 25, 0, false, {}},
      {"too few samples, though long enough", {{1.2, 100, 100}, {1.2, 500, 500}}, 3, 0, false, {}},
      {"five samples over half a second", {{1, 100, 100}, {0.5 + 1.0 / 8, 500, 500}}, 8, 0, false, {{100, 500}}},
      {"an edge of 0.12 s", {{1, 100, 100}, {0.16, 180, 420}, {1, 500, 500}}, 25, 0, false, {{100, 500}}},
      {"an edge longer than 0.2 s", {{1, 100, 100}, {0.32, 130, 470}, {1, 500, 500}}, 25, 0, false, {}},
      {"a change below 10 %", {{1, 100, 100}, {1, 108, 108}}, 25, 0, false, {}},
      {"a change of 12 %", {{1, 100, 100}, {1, 112, 112}}, 25, 0, false, {{100, 112}}},
      {"a change below 5 mA", {{1, 20, 20}, {1, 24, 24}}, 25, 0, false, {}},
      {"a gap at the step", {{1, 100, 100}, {0.5, 0, 0, true}, {1, 500, 500}}, 25, 0, false, {}},
      {"a gap inside a stretch",
       {{1, 100, 100}, {1, 500, 500}, {0.5, 0, 0, true}, {1, 500, 500}, {1, 100, 100}},
       25,
       0,
       false,
       {{100, 500}, {500, 100}}},
      {"a slow drift is no step", {{10, 100, 300}}, 25, 0, false, {}},
  };
  for (const Case& c : cases) {
    const std::vector<ZamrelLoadStep> steps = find_steps(make_run(c.pieces, c.hz, c.noise, c.relative));
    ASSERT_EQ(steps.size(), c.steps.size()) << c.what;
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const double tolerance = std::max(1.0, 0.02 * c.steps[k].second);
      EXPECT_NEAR(steps[k].i1_ma, c.steps[k].first, tolerance) << c.what << " " << k;
      EXPECT_NEAR(steps[k].i2_ma, c.steps[k].second, tolerance) << c.what << " " << k;
      EXPECT_NEAR(steps[k].ohms(), kOhms, 0.001) << c.what << " " << k;
    }
  }
}

TEST(StepFinder, GivesTheStepsTimeChargeAndMeans) {
  // 100 mA from 0 to 0.96 s, then 500 mA: the step's time is the last
  // sample at 100 mA and its charge the trapezoid up to it.
  const MadeRun run = make_run({{1, 100, 100}, {1, 500, 500}}, 25);
  const std::vector<ZamrelLoadStep> steps = find_steps(run);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_DOUBLE_EQ(steps[0].time, run.time[24]);
  EXPECT_NEAR(steps[0].charge_mah, 100 * run.time[24] / 3600.0, 1e-12);
  EXPECT_DOUBLE_EQ(steps[0].i1_ma, 100);
  EXPECT_DOUBLE_EQ(steps[0].i2_ma, 500);
  EXPECT_NEAR(steps[0].v1, kEmf - 0.02, 1e-12);
  EXPECT_NEAR(steps[0].v2, kEmf - 0.1, 1e-12);
  EXPECT_NEAR(steps[0].ohms(), kOhms, 1e-9);
}

TEST(StepFinder, CountsNoChargeAcrossAGapAndNeedsAVoltage) {
  const MadeRun run = make_run({{1, 100, 100}, {3, 0, 0, true}, {1, 100, 100}, {1, 400, 400}}, 25);
  ZamrelStepFinder finder;
  for (std::size_t k = 0; k < run.time.size(); ++k) {
    finder.add_voltage(run.time[k], run.volts[k], run.gaps);
    finder.add_current(run.time[k], run.milliamps[k], run.gaps);
    // Known once the stretch after it ends, not before.
    if (k + 1 < run.time.size()) EXPECT_TRUE(finder.take_new().empty()) << k;
  }
  EXPECT_TRUE(finder.take_new().empty());
  finder.finish();
  const std::vector<ZamrelLoadStep> fresh = finder.take_new();
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(finder.take_new().empty());
  // Two stretches of 0.96 s at 100 mA: the three seconds lost count nothing.
  EXPECT_NEAR(fresh[0].charge_mah, 2 * 100 * 0.96 / 3600.0, 1e-9);

  EXPECT_TRUE(find_steps(run, false).empty());

  // The running counter's charge at the step's sample, to the bit.
  ZamrelRunningCounter counter;
  for (std::size_t k = 0; k < run.time.size() && run.time[k] <= fresh[0].time; ++k) {
    counter.add_voltage(run.time[k], run.volts[k], run.gaps);
    counter.add_current(run.time[k], run.milliamps[k], run.gaps);
  }
  EXPECT_EQ(fresh[0].charge_mah, counter.figures().milliamp_hours());
}

}  // namespace

namespace {

TEST(StepLine, SaysTheStepWithEveryNumberUnderItsUnit) {
  ZamrelLoadStep step;
  step.time = 123.43;
  step.charge_mah = 412.46;
  step.i1_ma = 100.0;
  step.i2_ma = 500.0;
  step.v1 = 4.012;
  step.v2 = 3.950;
  current_language = "en";
  EXPECT_EQ(step_log_line(step),
            "Step at 123.4 s, 412.5 mAh: I 100.0 \u2192 500.0 mA, V 4.012 \u2192 3.950 V, R = 0.155 \u03a9");
  EXPECT_EQ(steps_heading_line(3), "Load steps of the run: 3");

  // In Hebrew each value keeps its unit in an isolate of its own, so that
  // none is read beside another's unit.
  current_language = "he";
  const std::string hebrew = step_log_line(step);
  current_language = "en";
  for (const char* value : {"123.4 s", "412.5 mAh", "100.0 \u2192 500.0 mA", "4.012 \u2192 3.950 V", "0.155 \u03a9"}) {
    EXPECT_NE(hebrew.find("\u2066" + std::string(value) + "\u2069"), std::string::npos) << value << " in " << hebrew;
  }
  EXPECT_EQ(hebrew.find("Step"), std::string::npos);
}

}  // namespace
