#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/zamrel_sample_vectors.h"
#include "analysis/zamrel_stretch.h"

namespace {

constexpr double kPastRange = std::numeric_limits<double>::infinity();
constexpr double kLargestDouble = std::numeric_limits<double>::max();

struct HugeCase {
  const char* name;
  std::vector<double> values;  // one a second from 0 s
  double mean;
  double peak_to_peak;  // infinite where max - min is past the largest double
  double std_dev;       // likewise
};

std::vector<double> seconds(std::size_t n) {
  std::vector<double> t;
  for (std::size_t k = 0; k < n; ++k) t.push_back(static_cast<double>(k));
  return t;
}

// Readings near the largest double: the mean always, the spread where its
// true value is a double, and infinity for what is not.
TEST(StretchOverflow, MeanAndSpreadOfReadingsNearTheLargestDouble) {
  const HugeCase cases[] = {
      {"1e308 and -1e308", {1e308, -1e308}, 0.0, kPastRange, std::sqrt(2.0) * 1e308},
      {"three of 1e308", {1e308, 1e308, 1e308}, 1e308, 0.0, 0.0},
      {"the largest double twice", {kLargestDouble, kLargestDouble}, kLargestDouble, 0.0, 0.0},
      {"1e300 and -1e300 mixed", {1e300, -1e300, 1e300, -1e300}, 0.0, 2e300, std::sqrt(4.0 / 3.0) * 1e300},
      {"squares past the range", {1e200, -1e200}, 0.0, 2e200, std::sqrt(2.0) * 1e200},
      {"a spread past the range", {1.7e308, -1.7e308}, 0.0, kPastRange, kPastRange},
      {"1e-300", {1e-300, 1e-300, 1e-300}, 1e-300, 0.0, 0.0},
      {"ordinary readings", {1, 2, 3}, 2.0, 2.0, 1.0},
  };
  for (const HugeCase& c : cases) {
    const std::vector<double> t = seconds(c.values.size());
    const ZamrelSampleVectors line{t, c.values};
    const std::optional<ZamrelLineStats> stats = line_stats(line, ZamrelSampleRange{0, c.values.size()});
    ASSERT_TRUE(stats) << c.name;
    EXPECT_DOUBLE_EQ(stats->mean, c.mean) << c.name;
    if (std::isinf(c.peak_to_peak)) {
      EXPECT_EQ(stats->peak_to_peak(), kPastRange) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(stats->peak_to_peak(), c.peak_to_peak) << c.name;
    }
    ASSERT_TRUE(stats->std_dev) << c.name;
    if (std::isinf(c.std_dev)) {
      EXPECT_EQ(*stats->std_dev, kPastRange) << c.name;
    } else {
      EXPECT_NEAR(*stats->std_dev, c.std_dev, std::fabs(c.std_dev) * 1e-12 + 1e-15) << c.name;
    }
  }
}

// The same across blocks: a long line whose sum overflows in its first
// half and comes back in its second.
TEST(StretchOverflow, ALongLineKeepsItsMeanAcrossBlocks) {
  std::vector<double> values(10000, 1e308);
  values.insert(values.end(), 10000, -1e308);
  values.push_back(5e307);
  const std::vector<double> t = seconds(values.size());
  const auto stats = line_stats(ZamrelSampleVectors{t, values}, ZamrelSampleRange{0, values.size()});
  ASSERT_TRUE(stats);
  // A sum of n terms is off by at most n ε Σ|v|, its mean by ε Σ|v|: 1.1e-16 · 2e4 · 1e308.
  const double n = static_cast<double>(values.size());
  EXPECT_NEAR(stats->mean, 5e307 / n, 1.2e-16 * 2e4 * 1e308);
  ASSERT_TRUE(stats->std_dev);
  EXPECT_NEAR(*stats->std_dev, 1e308, 1e305);
}

// The trapezoids halve each side before they add them: a current of 1e308
// mA for a second is a charge of 1e308 mC, not infinity; 1.7e308 mA for two
// seconds is past any double.
TEST(StretchOverflow, ChargeAndEnergyOverflowOnlyWhereTheirValueDoes) {
  const std::vector<double> t = {0, 1}, volts = {1, 1}, large = {1e308, 1e308};
  const ZamrelStretchSummary one = summarize_stretch(ZamrelSampleVectors{t, volts}, ZamrelSampleVectors{t, large}, 0, 1);
  ASSERT_TRUE(one.charge && one.energy);
  EXPECT_DOUBLE_EQ(one.charge->millicoulombs, 1e308);
  EXPECT_DOUBLE_EQ(one.charge->milliamp_hours, 1e308 / 3600);
  EXPECT_DOUBLE_EQ(one.energy->millijoules, 1e308);
  const std::vector<double> t2 = {0, 2}, larger = {1.7e308, 1.7e308};
  const ZamrelStretchSummary two = summarize_stretch(ZamrelSampleVectors{t2, volts}, ZamrelSampleVectors{t2, larger}, 0, 2);
  ASSERT_TRUE(two.charge);
  EXPECT_EQ(two.charge->millicoulombs, kPastRange);
}

}  // namespace
