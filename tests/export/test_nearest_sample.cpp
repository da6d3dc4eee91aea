/*
 * Checks how a voltage sample finds the current sample nearest to it in time, and how the Monitor
 * table is built from such pairs. Fixed cases pin the rule for ties, repeated times and times
 * outside the history, and random histories are compared with brute_nearest. The table tests then
 * read whole rows, including those with no current at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/brute_nearest.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_nearest_sample.h"

namespace {

// The voltages are times to look up, and expected holds for each the index into currents. Both
// lists need the same length, as they are walked together.
struct NearestCase {
  const char* name;
  std::vector<double> currents;
  std::vector<double> voltages;
  std::vector<std::size_t> expected;
};

class Nearest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(Nearest, PicksTheNearestAndTheEarlierOnATie) {
  const NearestCase& c = GetParam();
  // One object answers all lookups of a case in order, so a position kept from one lookup must not
  // spoil the next, even when the time goes back.
  ZamrelNearestSample nearest(c.currents);
  for (std::size_t k = 0; k < c.voltages.size(); ++k) {
    EXPECT_EQ(nearest.nearest(c.voltages[k]), c.expected[k]) << c.name << " t=" << c.voltages[k];
  }
}

// Distances are compared as doubles: 0.3 - 0.2 comes out slightly below 0.2 - 0.1, so index 1 wins
// without a tie.
INSTANTIATE_TEST_SUITE_P(
    Cases, Nearest,
    ::testing::Values(NearestCase{"tie at 0.5 between 0.25 and 0.75", {0.25, 0.75}, {0.5}, {0}},
                      // 0.2 - 0.1 and 0.3 - 0.2 differ in double precision.
                      NearestCase{"0.1 and 0.3 around 0.2", {0.1, 0.3}, {0.2}, {1}},
                      NearestCase{"one current for two voltages", {2.0}, {0.0, 5.0}, {0, 0}},
                      NearestCase{"equal times: the first of them", {0.25, 0.25, 0.75}, {0.5, 0.25}, {0, 0}},
                      NearestCase{"equal times on the way", {0.1, 0.2, 0.2, 0.4}, {0.2, 0.4}, {1, 3}},
                      NearestCase{"before and after the history", {1.0, 2.0, 3.0}, {0.0, 9.0}, {0, 2}},
                      NearestCase{"a time below the previous one", {1.0, 2.0, 3.0}, {2.9, 1.1, 2.1}, {2, 0, 1}},
                      // 0.5 - 2^-54 is as far from 1 as 0.5 once rounded: the earlier wins.
                      NearestCase{"distances that round alike", {0.5 - std::ldexp(1.0, -54), 0.5}, {1.0}, {0}}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "tie at 0.5"
      // becomes "tie_at_0_5".
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(Nearest, EmptyHistoryHasNoNearest) {
  std::vector<double> none;
  ZamrelNearestSample nearest(none);
  EXPECT_EQ(nearest.nearest(1.0), std::nullopt);
}

// Histories as the boards give them: rising times, jitter, repeated stamps,
// different rates; the walk must agree with the rule everywhere.
TEST(Nearest, AgreesWithTheRuleOverRandomHistories) {
  // A fixed seed repeats the same histories on each run, so a failing round can be found again.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> step(0.0, 0.08);
  std::bernoulli_distribution repeat(0.1);
  for (int round = 0; round < 40; ++round) {
    std::vector<double> v, i;
    double tv = step(random), ti = step(random);
    // There is at least one voltage time, while the current history may be empty.
    const int nv = 1 + static_cast<int>(random() % 300), ni = static_cast<int>(random() % 300);
    for (int k = 0; k < nv; ++k) v.push_back(tv += repeat(random) ? 0.0 : step(random));
    // Steps twice as long give the currents about half the rate of the voltages.
    for (int k = 0; k < ni; ++k) i.push_back(ti += repeat(random) ? 0.0 : step(random) * 2);
    ZamrelNearestSample nearest(i);
    for (double t : v) ASSERT_EQ(nearest.nearest(t), brute_nearest(i, t)) << "round " << round << " t=" << t;
  }
}

using Cells = std::vector<std::optional<double>>;

std::vector<Cells> all_rows(ZamrelExportTable& table) {
  std::vector<Cells> rows(table.row_count());
  for (std::size_t k = 0; k < rows.size(); ++k) table.row(k, rows[k]);
  return rows;
}

TEST(MonitorTable, OneRowPerVoltageSampleWithItsNearestCurrent) {
  DataHistory v{{0.0, 0.5, 1.0}, {3.3, 3.301, 3.302}};
  DataHistory longer{{0.25, 0.75, 1.1, 1.5, 2.0}, {10, 20, 30, 40, 50}};
  DataHistory shorter{{0.9}, {99}};

  ZamrelMonitorTable with_longer(v, longer);
  EXPECT_EQ(with_longer.headings(), (std::vector<std::string>{"Time (s)", "Voltage (V)", "Current (mA)"}));
  // 0.5 is as far from 0.25 as from 0.75 and takes the earlier, 10; 1.0 is nearest to 1.1 and
  // takes 30.
  EXPECT_EQ(all_rows(with_longer), (std::vector<Cells>{{0.0, 3.3, 10}, {0.5, 3.301, 10}, {1.0, 3.302, 30}}));

  ZamrelMonitorTable with_shorter(v, shorter);
  EXPECT_EQ(all_rows(with_shorter), (std::vector<Cells>{{0.0, 3.3, 99}, {0.5, 3.301, 99}, {1.0, 3.302, 99}}));

  // A missing history and an empty one must give the same rows, with the current cell empty and
  // not zero.
  for (std::optional<DataHistory> none : {std::optional<DataHistory>{}, std::optional<DataHistory>{DataHistory{}}}) {
    ZamrelMonitorTable no_current(v, none);
    EXPECT_EQ(all_rows(no_current), (std::vector<Cells>{{0.0, 3.3, {}}, {0.5, 3.301, {}}, {1.0, 3.302, {}}}));
  }
}

TEST(MonitorTable, NoRowsWithoutVoltageSamples) {
  DataHistory i{{0.1}, {5}};
  EXPECT_EQ(ZamrelMonitorTable(std::nullopt, i).row_count(), 0u);
  EXPECT_EQ(ZamrelMonitorTable(DataHistory{}, i).row_count(), 0u);
}

}  // namespace
