#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/zamrel_sample_vectors.h"
#include "analysis/zamrel_stretch.h"
#include "sensors/zamrel_stored_units.h"
#include "support/brute_nearest.h"

namespace {

struct Line {
  std::vector<double> time, value;
  ZamrelSampleVectors view() const { return {time, value}; }
};

// What one line of a stretch should give, worked out by hand.
struct Stats {
  std::size_t count;
  double mean, minimum, maximum;
  std::optional<double> std_dev;
};

struct StretchCase {
  const char* name;
  Line voltage, current;
  double t0, t1;
  std::optional<Stats> v, i;
  std::optional<double> millicoulombs, millijoules;
};

void expect_stats(const std::optional<ZamrelLineStats>& got, const std::optional<Stats>& want, const std::string& what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (!want) return;
  EXPECT_EQ(got->count, want->count) << what;
  EXPECT_DOUBLE_EQ(got->mean, want->mean) << what;
  EXPECT_DOUBLE_EQ(got->minimum, want->minimum) << what;
  EXPECT_DOUBLE_EQ(got->maximum, want->maximum) << what;
  EXPECT_DOUBLE_EQ(got->peak_to_peak(), want->maximum - want->minimum) << what;
  ASSERT_EQ(got->std_dev.has_value(), want->std_dev.has_value()) << what;
  if (want->std_dev) EXPECT_NEAR(*got->std_dev, *want->std_dev, 1e-12) << what;
}

TEST(Stretch, StatisticsChargeAndEnergyOfAStretch) {
  const StretchCase cases[] = {
      {"one sample: no spread, no integral", {{1.0}, {3.0}}, {{1.0}, {100}}, 0.5, 1.5,
       Stats{1, 3.0, 3.0, 3.0, std::nullopt}, Stats{1, 100, 100, 100, std::nullopt}, std::nullopt, std::nullopt},
      // σ = √((1² + 1²) / 1); Q = 2 s · (100 + 300) / 2; E = 2 s · (2·100 + 4·300) / 2.
      {"two samples", {{0, 2}, {2, 4}}, {{0, 2}, {100, 300}}, 0, 2, Stats{2, 3, 2, 4, std::sqrt(2.0)},
       Stats{2, 200, 100, 300, std::sqrt(20000.0)}, 400.0, 1400.0},
      {"the band drawn backwards", {{0, 2}, {2, 4}}, {{0, 2}, {100, 300}}, 2, 0, Stats{2, 3, 2, 4, std::sqrt(2.0)},
       Stats{2, 200, 100, 300, std::sqrt(20000.0)}, 400.0, 1400.0},
      // Q = 10 + 10 + 8 · 15 + 20: the gap is bridged by its straight line.
      {"a gap in the samples", {{0, 1, 2, 10, 11}, {5, 5, 5, 5, 5}}, {{0, 1, 2, 10, 11}, {10, 10, 10, 20, 20}}, 0, 11,
       Stats{5, 5, 5, 5, 0.0}, Stats{5, 14, 10, 20, std::sqrt((3 * 16 + 2 * 36) / 4.0)}, 160.0, 800.0},
      // Both ends belong to the stretch; the samples beyond it do not.
      {"ends included, samples outside left out", {{0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}}, {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
       1, 3, Stats{3, 1, 1, 1, 0.0}, Stats{3, 2, 1, 3, 1.0}, 4.0, 4.0},
      {"between two samples: nothing", {{0, 1}, {1, 1}}, {{0, 1}, {5, 5}}, 0.2, 0.8, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
      // t = 1 pairs with the voltage at 0.9 (1 V), t = 2 with the one at 3
      // (2 V), both outside the band: E = 1 s · (10 + 20) / 2.
      {"voltages paired from beyond the band", {{0.9, 3}, {1, 2}}, {{1, 2}, {10, 10}}, 1, 2, std::nullopt,
       Stats{2, 10, 10, 10, 0.0}, 10.0, 15.0},
      // At t = 1 the voltages at 0.5 and 1.5 are as near: the first of the
      // earlier time (1 V) wins, as in the export.
      {"a tie goes to the earlier voltage", {{0.5, 0.5, 1.5}, {1, 3, 2}}, {{1, 2}, {10, 10}}, 1, 2,
       Stats{1, 2, 2, 2, std::nullopt},
       Stats{2, 10, 10, 10, 0.0}, 10.0, 15.0},
      {"no voltage samples: no energy", {{}, {}}, {{0, 1}, {10, 30}}, 0, 1, std::nullopt, Stats{2, 20, 10, 30, std::sqrt(200.0)},
       20.0, std::nullopt},
  };
  for (const StretchCase& c : cases) {
    const ZamrelStretchSummary s = summarize_stretch(c.voltage.view(), c.current.view(), c.t0, c.t1);
    EXPECT_DOUBLE_EQ(s.duration(), std::fabs(c.t1 - c.t0)) << c.name;
    expect_stats(s.voltage, c.v, std::string(c.name) + " voltage");
    expect_stats(s.current, c.i, std::string(c.name) + " current");
    ASSERT_EQ(s.charge.has_value(), c.millicoulombs.has_value()) << c.name;
    if (c.millicoulombs) {
      EXPECT_DOUBLE_EQ(s.charge->millicoulombs, *c.millicoulombs) << c.name;
      EXPECT_DOUBLE_EQ(s.charge->milliamp_hours, *c.millicoulombs / 3600) << c.name;
    }
    ASSERT_EQ(s.energy.has_value(), c.millijoules.has_value()) << c.name;
    if (c.millijoules) {
      EXPECT_DOUBLE_EQ(s.energy->millijoules, *c.millijoules) << c.name;
      EXPECT_DOUBLE_EQ(s.energy->milliwatt_hours, *c.millijoules / 3600) << c.name;
    }
  }
}

// A board that left and came back: nothing is integrated across its gap.
// The trapezoid between the current samples on either side is left out,
// and each current sample takes the nearest voltage of its own side, even
// where one beyond the gap is nearer in time. The statistics are those of
// the samples, gap or not.
TEST(Stretch, NothingIsIntegratedOrPairedAcrossAGap) {
  struct GapCase {
    const char* name;
    Line voltage, current;
    std::vector<ZamrelGap> gaps;
    double t0, t1;
    std::optional<double> millicoulombs, millijoules;
  };
  const GapCase cases[] = {
      // Q = 1 s · 10 + 1 s · 20, not the 4 s bridge of 15 mA between them;
      // E = 5 V · 10 + 2 V · 20.
      {"a gap between the currents", {{0, 1, 5, 6}, {5, 5, 2, 2}}, {{0, 1, 5, 6}, {10, 10, 20, 20}}, {{1, 5}}, 0, 6,
       30.0, 90.0},
      // At t = 4 the voltage at 1 (5 V) is nearer than the one at 8 (2 V),
      // but it lies before the gap: E = 1 s · (2·20 + 2·20) / 2.
      {"a nearer voltage beyond the gap", {{0, 1, 8}, {5, 5, 2}}, {{4, 5}, {20, 20}}, {{1, 4}}, 0, 8, 20.0, 40.0},
      // The same the other way round: t = 1 pairs with 5 V at 0, not with
      // 2 V at 1.5 beyond the gap from 1.2 to 1.4.
      {"a nearer voltage after the gap", {{0, 1.5}, {5, 2}}, {{0, 1}, {10, 10}}, {{1.2, 1.4}}, 0, 2, 10.0, 50.0},
      // After the gap the board sent currents only: their charge counts,
      // and they have no voltage of their side to pair with.
      {"a side without voltage", {{0, 1}, {5, 5}}, {{0, 1, 5, 6}, {10, 10, 20, 20}}, {{1, 5}}, 0, 6, 30.0, 50.0},
      {"only the side without voltage", {{0, 1}, {5, 5}}, {{0, 1, 5, 6}, {10, 10, 20, 20}}, {{1, 5}}, 4, 6, 20.0,
       std::nullopt},
      // A sample at the gap's very ends belongs to the side it ends.
      {"samples at the lost and found times", {{0, 1, 5, 6}, {1, 1, 1, 1}}, {{0, 1, 5, 6}, {10, 10, 10, 10}},
       {{1, 5}}, 0, 6, 20.0, 20.0},
      // Two gaps: three sides, each of two samples.
      {"two gaps", {{0, 1, 3, 4, 6, 7}, {1, 1, 2, 2, 3, 3}},
       {{0, 1, 3, 4, 6, 7}, {10, 10, 10, 10, 10, 10}}, {{1, 3}, {4, 6}}, 0, 7, 30.0, 60.0},
      {"a gap outside the stretch", {{0, 1, 5, 6}, {5, 5, 2, 2}}, {{0, 1, 5, 6}, {10, 10, 20, 20}}, {{1, 5}}, 5, 6,
       20.0, 40.0},
      // One current sample each side: no trapezoid at all, the energy zero
      // as each of them has its voltage.
      {"one current sample each side", {{0, 5}, {5, 2}}, {{0, 5}, {10, 20}}, {{1, 4}}, 0, 5, 0.0, 0.0},
  };
  for (const GapCase& c : cases) {
    const ZamrelStretchSummary s = summarize_stretch(c.voltage.view(), c.current.view(), c.t0, c.t1, c.gaps);
    ASSERT_EQ(s.charge.has_value(), c.millicoulombs.has_value()) << c.name;
    if (c.millicoulombs) EXPECT_DOUBLE_EQ(s.charge->millicoulombs, *c.millicoulombs) << c.name;
    ASSERT_EQ(s.energy.has_value(), c.millijoules.has_value()) << c.name;
    if (c.millijoules) EXPECT_DOUBLE_EQ(s.energy->millijoules, *c.millijoules) << c.name;
    // The statistics do not care for gaps.
    const ZamrelStretchSummary plain = summarize_stretch(c.voltage.view(), c.current.view(), c.t0, c.t1);
    ASSERT_EQ(s.current.has_value(), plain.current.has_value()) << c.name;
    if (plain.current) EXPECT_EQ(s.current->mean, plain.current->mean) << c.name;
  }
}

// Over long random lines cut by gaps, the figures are the sums of those of
// each side's samples alone, as if each side were a run of its own; without
// gaps, those of the plain walk to the bit.
TEST(Stretch, AcrossGapsTheFiguresAreThoseOfEachSideAlone) {
  std::mt19937 rng(81);
  std::uniform_real_distribution<double> jitter(0.002, 0.018), volts(3.0, 3.6), milliamps(50, 150);
  for (int round = 0; round < 20; ++round) {
    // Sides of random lengths, the voltage now starting late, now ending
    // early, a gap between each two and after the last now and then.
    std::vector<Line> v_sides, i_sides;
    std::vector<ZamrelGap> gaps;
    Line voltage, current;
    double t = 0;
    const int sides = 1 + round % 4;
    for (int side = 0; side < sides; ++side) {
      Line v, i;
      const std::size_t n = 2 + rng() % 300;
      const double start = t;
      for (std::size_t k = 0; k < n; ++k) {
        t += jitter(rng);
        i.time.push_back(t);
        i.value.push_back(milliamps(rng));
        if (t > start + 0.3 * (side % 2) && k + 10 * (side % 3) < n) {
          v.time.push_back(t + 0.001);
          v.value.push_back(volts(rng));
        }
      }
      const double lost = std::max(i.time.back(), v.time.empty() ? 0.0 : v.time.back());
      t = lost + 0.05 + jitter(rng) * 20;
      if (side + 1 < sides) {
        gaps.push_back({lost, t});
      } else if (round % 3 == 0) {
        gaps.push_back({lost, std::nullopt});
      }
      for (std::size_t k = 0; k < i.time.size(); ++k) {
        current.time.push_back(i.time[k]);
        current.value.push_back(i.value[k]);
      }
      for (std::size_t k = 0; k < v.time.size(); ++k) {
        voltage.time.push_back(v.time[k]);
        voltage.value.push_back(v.value[k]);
      }
      v_sides.push_back(std::move(v));
      i_sides.push_back(std::move(i));
    }
    std::uniform_real_distribution<double> anywhere(-1, t + 1);
    for (int k = 0; k < 10; ++k) {
      const double t0 = k == 0 ? -1e9 : anywhere(rng), t1 = k == 0 ? 1e9 : anywhere(rng);
      const std::string what = "round " + std::to_string(round) + ", stretch " + std::to_string(k);
      double charge = 0, energy = 0;
      bool charged = false, paired = false;
      for (std::size_t side = 0; side < i_sides.size(); ++side) {
        const ZamrelSampleRange range = samples_between(i_sides[side].view(), t0, t1);
        if (range.count() == 0) continue;
        const ZamrelCurrentIntegrals part = current_integrals(i_sides[side].view(), range, v_sides[side].view());
        charged = true;
        if (part.charge) charge += *part.charge;
        if (part.energy) energy += *part.energy;
        paired |= !v_sides[side].time.empty();
      }
      const ZamrelSampleRange whole = samples_between(current.view(), t0, t1);
      const ZamrelCurrentIntegrals got = current_integrals(current.view(), whole, voltage.view(), gaps);
      if (whole.count() < 2) {
        EXPECT_FALSE(got.charge || got.energy) << what;
        continue;
      }
      ASSERT_TRUE(charged && got.charge) << what;
      EXPECT_NEAR(*got.charge, charge, 1e-9 * std::fabs(charge) + 1e-12) << what;
      ASSERT_EQ(got.energy.has_value(), paired) << what;
      if (paired) EXPECT_NEAR(*got.energy, energy, 1e-9 * std::fabs(energy) + 1e-12) << what;
      const ZamrelCurrentIntegrals plain = current_integrals(current.view(), whole, voltage.view());
      const ZamrelCurrentIntegrals no_gaps = current_integrals(current.view(), whole, voltage.view(), {});
      EXPECT_EQ(no_gaps.charge, plain.charge) << what;
      EXPECT_EQ(no_gaps.energy, plain.energy) << what;
    }
  }
}

// Lines longer than the blocks the statistics walk in, against closed forms:
// the spread must survive the merging of the blocks, also on a steady line
// far from zero where the sum of squares less the squared sum is noise.
TEST(Stretch, SpreadOfLongLinesAcrossManyBlocks) {
  struct Case {
    const char* name;
    std::size_t n;
    std::function<double(std::size_t)> value;
    double mean, std_dev, tolerance;
  };
  const double n = 5001;
  const Case cases[] = {
      // 0, 1, …, n - 1: mean (n - 1) / 2, variance n (n + 1) / 12.
      {"a ramp", 5001, [](std::size_t k) { return static_cast<double>(k); }, (n - 1) / 2, std::sqrt(n * (n + 1) / 12),
       1e-9},
      // ±1 mV around 1 kV, alternating, an even count: σ² = 10⁻⁶ · n / (n - 1).
      {"steady far from zero", 6000, [](std::size_t k) { return 1000.0 + (k % 2 ? 1e-3 : -1e-3); }, 1000.0,
       1e-3 * std::sqrt(6000.0 / 5999), 1e-12},
      // A step between two blocks' worth of samples: half at 0, half at 2.
      {"a step", 8192, [](std::size_t k) { return k < 4096 ? 0.0 : 2.0; }, 1.0, std::sqrt(8192.0 / 8191), 1e-12},
  };
  for (const Case& c : cases) {
    Line line;
    for (std::size_t k = 0; k < c.n; ++k) {
      line.time.push_back(0.01 * static_cast<double>(k));
      line.value.push_back(c.value(k));
    }
    const auto stats = line_stats(line.view(), {0, c.n});
    ASSERT_TRUE(stats && stats->std_dev) << c.name;
    EXPECT_EQ(stats->count, c.n) << c.name;
    EXPECT_NEAR(stats->mean, c.mean, 1e-9) << c.name;
    EXPECT_NEAR(*stats->std_dev, c.std_dev, c.tolerance) << c.name;
  }
}

// Boards in mV and A, one of them changing its unit mid-run: the stored
// lines are in V and mA, so the stretch gives what a board in V and mA would.
TEST(Stretch, ReadingsInOtherUnitsGiveTheSameFigures) {
  struct Reading {
    double t;
    const char* unit;
    double value;
  };
  auto stored_line = [](ZamrelSensorKind type, std::vector<Reading> readings) {
    Line line;
    for (const Reading& r : readings) {
      line.time.push_back(r.t);
      line.value.push_back(stored_value(type, std::string(r.unit), r.value).value());
    }
    return line;
  };
  const Line voltage = stored_line(ZamrelSensorKind::voltage, {{0, "mV", 2000}, {2, "V", 4}});
  const Line current = stored_line(ZamrelSensorKind::current, {{0, "A", 0.1}, {2, "mA", 300}});
  const ZamrelStretchSummary s = summarize_stretch(voltage.view(), current.view(), 0, 2);
  ASSERT_TRUE(s.voltage && s.current && s.charge && s.energy);
  EXPECT_DOUBLE_EQ(s.voltage->mean, 3.0);
  EXPECT_DOUBLE_EQ(s.current->mean, 200.0);
  EXPECT_DOUBLE_EQ(s.charge->millicoulombs, 400.0);
  EXPECT_DOUBLE_EQ(s.charge->milliamp_hours, 400.0 / 3600);
  EXPECT_DOUBLE_EQ(s.energy->millijoules, 1400.0);
  EXPECT_DOUBLE_EQ(s.energy->milliwatt_hours, 1400.0 / 3600);
  EXPECT_STREQ(stored_unit(ZamrelSensorKind::voltage), "V");
  EXPECT_STREQ(stored_unit(ZamrelSensorKind::current), "mA");
}

// The energy's pairing, which starts its walk at the stretch, against the
// pairing rule over the whole voltage line, on lines of random times with
// repeated ones; and the range against a plain scan.
TEST(Stretch, PairingAndRangeAgreeWithTheWholeLine) {
  std::mt19937 random(21);
  std::uniform_int_distribution<int> step(0, 3);
  for (int round = 0; round < 200; ++round) {
    Line v, i;
    double tv = 0, ti = 0;
    for (int k = 0; k < 40; ++k) {
      tv += step(random) * 0.25;
      ti += step(random) * 0.25;
      v.time.push_back(tv);
      v.value.push_back(k % 7);
      i.time.push_back(ti);
      i.value.push_back(k % 5 + 1);
    }
    const double t0 = step(random) * 2.0, t1 = t0 + step(random) * 3.0;
    const ZamrelSampleRange range = samples_between(i.view(), t0, t1);
    std::size_t inside = 0;
    for (double t : i.time) inside += t >= t0 && t <= t1;
    ASSERT_EQ(range.count(), inside) << round;
    double want = 0;
    for (std::size_t k = range.first + 1; k < range.last; ++k) {
      const double p1 = v.value[*brute_nearest(v.time, i.time[k - 1])] * i.value[k - 1];
      const double p2 = v.value[*brute_nearest(v.time, i.time[k])] * i.value[k];
      want += (i.time[k] - i.time[k - 1]) * (p1 + p2) / 2;
    }
    const auto got = current_integrals(i.view(), range, v.view()).energy;
    ASSERT_EQ(got.has_value(), range.count() >= 2) << round;
    if (got) EXPECT_DOUBLE_EQ(*got, want) << round;
  }
}

}  // namespace
