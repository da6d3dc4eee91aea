#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/zamrel_gap_sides.h"
#include "analysis/zamrel_line_summary.h"
#include "analysis/zamrel_stretch.h"
#include "analysis/zamrel_summarised_line.h"
#include "analysis/zamrel_summary_maker.h"
#include "support/poll_until.h"

namespace {

using History = std::shared_ptr<DataHistory>;

// How a random line's samples come.
struct Rate {
  double start;     // the first sample's time
  double step;      // seconds between samples, on average
  bool irregular;   // steps from 0.2 to 1.8 of it, one in 13 repeating a time, now and then a gap of 500
  double level;     // values around it
  double noise;     // spread of the values
};

void grow(const History& line, std::size_t count, const Rate& rate, std::mt19937& rng) {
  std::uniform_real_distribution<double> jitter(0.2, 1.8);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t n = line->time.size();
    double t = rate.start;
    if (n > 0) {
      double step = rate.step;
      if (rate.irregular) step = n % 13 == 0 ? 0.0 : n % 4999 == 0 ? 500 * rate.step : rate.step * jitter(rng);
      t = line->time.back() + step;
    }
    line->time.push_back(t);
    line->value.push_back(rate.level + rate.noise * noise(rng));
  }
}

double largest_magnitude(const DataHistory& line) {
  double m = 0;
  for (double v : line.value) m = std::max(m, std::fabs(v));
  return m;
}

double span(const DataHistory& line) { return line.time.empty() ? 0.0 : line.time.back() - line.time.front(); }

// Two lines with their summaries, and the sizes that the rounding of their
// sums scales with.
struct Lines {
  Lines(History v, const ZamrelLineSummary& vs, History i, const ZamrelLineSummary& is)
      : voltage(std::move(v)), current(std::move(i)), v_summary(&vs), i_summary(&is),
        volts(largest_magnitude(*voltage)), milliamps(largest_magnitude(*current)),
        charge_scale(milliamps * (span(*current) + 1)) {}
  History voltage, current;
  const ZamrelLineSummary *v_summary, *i_summary;
  double volts, milliamps, charge_scale;
};

// The summaries' figures against the walk's: counts and extremes exactly,
// sums within the rounding of a sum of that many terms.
void expect_like_the_walk(const Lines& lines, double t0, double t1, const std::string& what,
                          const std::vector<ZamrelGap>& gaps = {}) {
  const ZamrelStretchSummary got = summarize_stretch_from_summaries({lines.voltage, lines.v_summary},
                                                                    {lines.current, lines.i_summary}, t0, t1, gaps);
  const ZamrelStretchSummary want =
      summarize_stretch(ZamrelHistorySamples(*lines.voltage), ZamrelHistorySamples(*lines.current), t0, t1, gaps);
  EXPECT_EQ(got.start, want.start) << what;
  EXPECT_EQ(got.end, want.end) << what;
  const auto same_stats = [&](const std::optional<ZamrelLineStats>& g, const std::optional<ZamrelLineStats>& w,
                              double magnitude, const char* line) {
    ASSERT_EQ(g.has_value(), w.has_value()) << what << " " << line;
    if (!w) return;
    EXPECT_EQ(g->count, w->count) << what << " " << line;
    EXPECT_EQ(g->minimum, w->minimum) << what << " " << line;
    EXPECT_EQ(g->maximum, w->maximum) << what << " " << line;
    EXPECT_NEAR(g->mean, w->mean, 1e-10 * magnitude) << what << " " << line;
    ASSERT_EQ(g->std_dev.has_value(), w->std_dev.has_value()) << what << " " << line;
    if (w->std_dev) EXPECT_NEAR(*g->std_dev, *w->std_dev, 1e-8 * *w->std_dev + 1e-12 * magnitude) << what << " " << line;
  };
  same_stats(got.voltage, want.voltage, lines.volts, "voltage");
  same_stats(got.current, want.current, lines.milliamps, "current");
  ASSERT_EQ(got.charge.has_value(), want.charge.has_value()) << what;
  if (want.charge) {
    EXPECT_NEAR(got.charge->millicoulombs, want.charge->millicoulombs, 1e-10 * lines.charge_scale) << what;
  }
  ASSERT_EQ(got.energy.has_value(), want.energy.has_value()) << what;
  if (want.energy) {
    EXPECT_NEAR(got.energy->millijoules, want.energy->millijoules, 1e-10 * lines.charge_scale * lines.volts) << what;
  }
}

// Stretches by the samples of `line`: from sample a to sample b.
struct Stretch {
  std::string name;
  double t0, t1;
};

std::vector<Stretch> stretches_over(const DataHistory& line, std::mt19937& rng) {
  std::vector<Stretch> out;
  const std::size_t n = line.time.size();
  if (n == 0) return out;
  const auto t = [&](std::size_t k) { return line.time[std::min(k, n - 1)]; };
  out.push_back({"the whole line", -1e9, 1e9});
  // Samples of a time of their own, so that a stretch from it to itself or
  // to the next holds one or two.
  for (std::size_t k = n / 3; k + 2 < n; ++k) {
    if (t(k - 1) < t(k) && t(k) < t(k + 1) && t(k + 1) < t(k + 2)) {
      out.push_back({"one sample", t(k), t(k)});
      out.push_back({"two samples", t(k), t(k + 1)});
      break;
    }
  }
  // Over the ends of history blocks and of the summary's units at each level.
  const std::size_t block = ZamrelBlockList<double>::kBlockSize;
  for (std::size_t unit : {ZamrelLineSummary::kLeaf, ZamrelLineSummary::kLeaf * 8, ZamrelLineSummary::kLeaf * 64,
                           ZamrelLineSummary::kLeaf * 512, block, 2 * block}) {
    if (unit >= n) continue;
    const std::string at = " of " + std::to_string(unit);
    out.push_back({"up to the end" + at, t(0), t(unit - 1)});
    out.push_back({"from the end" + at, t(unit), t(n - 1)});
    out.push_back({"one before the end" + at + " to one past twice it", t(unit - 1), t(2 * unit + 1)});
    out.push_back({"one past the end" + at + " to three of it", t(unit + 1), t(3 * unit)});
    out.push_back({"across the end" + at + ", a few samples", t(unit - 3), t(unit + 2)});
  }
  std::uniform_real_distribution<double> anywhere(line.time.front() - 10, line.time.back() + 10);
  for (int k = 0; k < 20; ++k) out.push_back({"random " + std::to_string(k), anywhere(rng), anywhere(rng)});
  out.push_back({"before the line", line.time.front() - 5, line.time.front() - 1});
  return out;
}

struct LinesCase {
  const char* name;
  std::size_t voltage_samples, current_samples;
  Rate voltage, current;
};

TEST(LineSummary, StretchesReadFromTheSummariesEqualTheWalk) {
  const LinesCase cases[] = {
      {"a few thousand samples a line", 3000, 3000, {0, 0.01, false, 3.3, 0.004}, {0.004, 0.01, false, 120, 1.5}},
      {"a few hundred thousand, over blocks and four levels", 300000, 300000, {0, 0.01, false, 3.3, 0.004},
       {0.004, 0.01, false, 120, 1.5}},
      {"irregular times: jitter, repeated times and gaps", 150000, 120000, {0, 0.01, true, 3.3, 0.2},
       {0.003, 0.0125, true, 120, 30}},
      {"a current that changes its sign", 40000, 40000, {0, 0.04, false, 1.2, 0.5}, {0.01, 0.04, false, 0, 80}},
      {"the voltage ends long before the current", 20000, 90000, {0, 0.01, false, 3.3, 0.01},
       {0, 0.01, false, 120, 1.5}},
      {"the voltage starts long after the current", 50000, 90000, {600, 0.01, false, 3.3, 0.01},
       {0, 0.01, false, 120, 1.5}},
      {"a V-only board", 70000, 0, {0, 0.01, false, 3.3, 0.004}, {0, 0.01, false, 0, 0}},
      {"a current without a voltage", 0, 70000, {0, 0.01, false, 0, 0}, {0, 0.01, false, 120, 1.5}},
      {"a line shorter than a unit", 300, 200, {0, 0.01, false, 3.3, 0.004}, {0, 0.01, false, 120, 1.5}},
  };
  std::mt19937 rng(34);
  for (const LinesCase& c : cases) {
    auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
    grow(voltage, c.voltage_samples, c.voltage, rng);
    grow(current, c.current_samples, c.current, rng);
    ZamrelLineSummary v_summary, i_summary;
    v_summary.update(voltage);
    i_summary.update(current, voltage);
    ASSERT_EQ(v_summary.summarises(voltage), c.voltage_samples > 0) << c.name;
    ASSERT_EQ(i_summary.summarises(current), c.current_samples > 0) << c.name;
    std::vector<Stretch> stretches = stretches_over(*voltage, rng);
    const std::vector<Stretch> by_current = stretches_over(*current, rng);
    stretches.insert(stretches.end(), by_current.begin(), by_current.end());
    const Lines lines(voltage, v_summary, current, i_summary);
    for (const Stretch& s : stretches) {
      expect_like_the_walk(lines, s.t0, s.t1, std::string(c.name) + ", " + s.name);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// A stretch that holds no whole unit is walked as the plain walk walks it:
// its figures are the walk's to the last bit, whatever the lines' length.
TEST(LineSummary, AStretchWithinAUnitGivesTheWalksOwnFigures) {
  std::mt19937 rng(38);
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  grow(voltage, 100000, {0, 0.01, true, 3.3, 0.004}, rng);
  grow(current, 100000, {0.004, 0.01, true, 120, 1.5}, rng);
  ZamrelLineSummary v_summary, i_summary;
  v_summary.update(voltage);
  i_summary.update(current, voltage);
  std::uniform_int_distribution<std::size_t> start(0, 99000), length(0, ZamrelLineSummary::kLeaf - 1);
  for (int k = 0; k < 200; ++k) {
    const std::size_t a = start(rng), b = a + length(rng);
    const double t0 = current->time[a], t1 = current->time[b];
    const ZamrelStretchSummary got = summarize_stretch_from_summaries({voltage, &v_summary}, {current, &i_summary}, t0, t1);
    const ZamrelStretchSummary want =
        summarize_stretch(ZamrelHistorySamples(*voltage), ZamrelHistorySamples(*current), t0, t1);
    ASSERT_EQ(got.voltage.has_value(), want.voltage.has_value()) << k;
    ASSERT_TRUE(got.current && want.current) << k;
    if (got.current->count >= ZamrelLineSummary::kLeaf || (got.voltage && got.voltage->count >= ZamrelLineSummary::kLeaf)) {
      continue;
    }
    if (want.voltage) {
      EXPECT_EQ(got.voltage->mean, want.voltage->mean) << k;
      EXPECT_EQ(got.voltage->std_dev, want.voltage->std_dev) << k;
    }
    EXPECT_EQ(got.current->mean, want.current->mean) << k;
    EXPECT_EQ(got.current->std_dev, want.current->std_dev) << k;
    ASSERT_EQ(got.charge.has_value(), want.charge.has_value()) << k;
    if (want.charge) EXPECT_EQ(got.charge->millicoulombs, want.charge->millicoulombs) << k;
    ASSERT_EQ(got.energy.has_value(), want.energy.has_value()) << k;
    if (want.energy) EXPECT_EQ(got.energy->millijoules, want.energy->millijoules) << k;
  }
  // A stretch of one unit's trapezoids reads that unit alone, summed in the
  // walk's order and paired by its rule: the integrals to the last bit.
  int units = 0;
  for (std::size_t u = 1; (u + 1) * ZamrelLineSummary::kLeaf + 1 < current->time.size(); u += 7) {
    const std::size_t a = u * ZamrelLineSummary::kLeaf, b = a + ZamrelLineSummary::kLeaf;
    if (current->time[a - 1] == current->time[a] || current->time[b] == current->time[b + 1]) continue;
    ++units;
    const ZamrelStretchSummary got = summarize_stretch_from_summaries({voltage, &v_summary}, {current, &i_summary},
                                                                      current->time[a], current->time[b]);
    const ZamrelStretchSummary want = summarize_stretch(ZamrelHistorySamples(*voltage), ZamrelHistorySamples(*current),
                                                        current->time[a], current->time[b]);
    ASSERT_TRUE(got.charge && want.charge && got.energy && want.energy) << u;
    EXPECT_EQ(got.charge->millicoulombs, want.charge->millicoulombs) << u;
    EXPECT_EQ(got.energy->millijoules, want.energy->millijoules) << u;
  }
  EXPECT_GT(units, 10);
}

// A run as the window sees it: both lines grow pass by pass, the current
// now ahead of the voltage (its energy not final yet), now behind; stretches
// between the passes, some read before the summaries catch up. A voltage
// line that starts over pairs the energies anew.
TEST(LineSummary, FollowsLinesThatGrowAndAVoltageThatStartsOver) {
  std::mt19937 rng(35);
  std::uniform_int_distribution<std::size_t> chunk(1, 40000);
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  Rate v_rate{0, 0.01, true, 3.3, 0.05}, i_rate{0.002, 0.01, true, 120, 10};
  ZamrelLineSummary v_summary, i_summary;
  for (int pass = 0; pass < 12; ++pass) {
    // The voltage stalls for a few passes, as a board that went quiet.
    if (pass < 4 || pass > 7) grow(voltage, chunk(rng), v_rate, rng);
    grow(current, chunk(rng), i_rate, rng);
    if (pass % 3 != 2) {
      v_summary.update(voltage);
      i_summary.update(current, voltage);
    }
    std::vector<Stretch> stretches = stretches_over(*current, rng);
    stretches.resize(std::min<std::size_t>(stretches.size(), 20));
    const Lines lines(voltage, v_summary, current, i_summary);
    for (const Stretch& s : stretches) {
      expect_like_the_walk(lines, s.t0, s.t1, "pass " + std::to_string(pass) + ", " + s.name);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  auto restarted = std::make_shared<DataHistory>();
  grow(restarted, 200000, {0.001, 0.009, false, 5.0, 0.5}, rng);
  EXPECT_FALSE(i_summary.pairs_with(restarted));
  const Lines lines(restarted, v_summary, current, i_summary);
  expect_like_the_walk(lines, -1e9, 1e9, "a voltage not summarised yet");
  v_summary.update(restarted);
  i_summary.update(current, restarted);
  EXPECT_TRUE(i_summary.pairs_with(restarted));
  for (const Stretch& s : stretches_over(*current, rng)) expect_like_the_walk(lines, s.t0, s.t1, "after the restart, " + s.name);
}

// Summaries that keep the groups of their newest samples only, as a long
// run's do: stretches from old samples into new ones, around where the kept
// groups begin, and the extremes of any run of samples are those of every
// sample, while the lines grow and the kept groups move on.
TEST(LineSummary, OldSamplesSummarisedCoarserGiveTheWalksFigures) {
  std::mt19937 rng(36);
  std::uniform_int_distribution<std::size_t> chunk(1, 60000);
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  const Rate v_rate{0, 0.01, true, 3.3, 0.05}, i_rate{0.002, 0.01, true, 120, 10};
  ZamrelLineSummary v_summary, i_summary;
  v_summary.keep_fine(0);
  i_summary.keep_fine(30000);
  for (int pass = 0; pass < 8; ++pass) {
    grow(voltage, chunk(rng), v_rate, rng);
    grow(current, chunk(rng), i_rate, rng);
    v_summary.update(voltage);
    i_summary.update(current, voltage);
    const Lines lines(voltage, v_summary, current, i_summary);
    std::vector<Stretch> stretches = stretches_over(*current, rng);
    stretches.resize(std::min<std::size_t>(stretches.size(), 12));
    const std::size_t n = current->time.size(), fine = i_summary.first_fine_group() * ZamrelLineSummary::kFan;
    const auto t = [&](std::size_t k) { return current->time[std::min(k, n - 1)]; };
    for (std::size_t d : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{65}, std::size_t{700}}) {
      stretches.push_back({"from " + std::to_string(d) + " before the kept groups", t(fine > d ? fine - d : 0), t(n)});
      stretches.push_back({"up to " + std::to_string(d) + " after them", t(0), t(fine + d)});
      stretches.push_back({"around them by " + std::to_string(d), t(fine > d ? fine - d : 0), t(fine + d)});
    }
    for (const Stretch& s : stretches) {
      expect_like_the_walk(lines, s.t0, s.t1, "pass " + std::to_string(pass) + ", " + s.name);
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Extremes of runs of samples, read as a pixel column reads them.
    for (const auto& [line, summary] : {std::pair{voltage, &v_summary}, std::pair{current, &i_summary}}) {
      const std::size_t size = line->time.size(), kept = summary->first_fine_group() * ZamrelLineSummary::kFan;
      std::uniform_int_distribution<std::size_t> any(0, size - 1), length(1, 3000);
      for (int q = 0; q < 200; ++q) {
        std::size_t first = q % 2 ? any(rng) : (kept > 1500 ? kept - 1500 : 0) + any(rng) % 3000;
        first = std::min(first, size - 1);
        const std::size_t last = std::min(size - 1, first + (q % 10 == 0 ? any(rng) : length(rng)));
        double lo, hi;
        summary->extent(*line, first, last, lo, hi);
        const auto [want_lo, want_hi] = std::minmax_element(line->value.begin() + static_cast<std::ptrdiff_t>(first),
                                                            line->value.begin() + static_cast<std::ptrdiff_t>(last + 1));
        ASSERT_EQ(lo, *want_lo) << "pass " << pass << " samples " << first << " .. " << last;
        ASSERT_EQ(hi, *want_hi) << "pass " << pass << " samples " << first << " .. " << last;
      }
    }
  }
  // The old groups were let go: the voltage's all of them, the current's all
  // but about its newest 30,000 samples' worth.
  EXPECT_EQ(v_summary.first_fine_group(), v_summary.groups());
  EXPECT_GT(i_summary.first_fine_group() * ZamrelLineSummary::kFan, current->time.size() - 30000 - 8 * 4096);
  EXPECT_LE(i_summary.first_fine_group() * ZamrelLineSummary::kFan, current->time.size() - 30000);
  EXPECT_GT(i_summary.first_fine_group(), 0u);
}

// A board's lines cut by gaps: each side of `sides` current samples every
// 10 ms, its voltages 4 ms after them from `v_late` seconds into the side
// to `v_early` before its end, around a level of the side's own; between
// two sides a gap of 0.3 s, shorter than the voltage's lateness, so that a
// pairing across it would take the voltage of the other side. With
// `open_end` the board is lost after its last side.
struct GapSide {
  std::size_t samples;
  double v_late, v_early;
  bool voltage = true;
};

std::vector<ZamrelGap> board_with_gaps(const std::vector<GapSide>& sides, bool open_end, DataHistory& voltage,
                                       DataHistory& current, std::mt19937& rng) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<ZamrelGap> gaps;
  double start = 0;
  for (std::size_t s = 0; s < sides.size(); ++s) {
    const GapSide& side = sides[s];
    const double level = 3.0 + 0.5 * static_cast<double>(s % 3);
    double last = start;
    for (std::size_t k = 0; k < side.samples; ++k) {
      const double t = start + 0.01 * static_cast<double>(k);
      current.time.push_back(t);
      current.value.push_back(100 + 20 * static_cast<double>(s) + 2 * noise(rng));
      last = t;
    }
    const double end = last;
    for (double t = start + side.v_late + 0.004; side.voltage && t <= end - side.v_early; t += 0.01) {
      voltage.time.push_back(t);
      voltage.value.push_back(level + 0.01 * noise(rng));
      last = std::max(last, t);
    }
    if (s + 1 < sides.size()) {
      gaps.push_back({last, last + 0.3});
      start = last + 0.3;
    } else if (open_end) {
      gaps.push_back({last, std::nullopt});
    }
  }
  return gaps;
}

// Stretches across a gap, from each side to the other and along both.
std::vector<Stretch> stretches_across(const DataHistory& current, const std::vector<ZamrelGap>& gaps) {
  std::vector<Stretch> out;
  const std::size_t n = current.time.size();
  const auto t = [&](std::size_t k) { return current.time[std::min(k, n - 1)]; };
  const std::vector<std::size_t> starts = side_starts(ZamrelHistorySamples(current), gaps);
  for (std::size_t g = 0; g < gaps.size(); ++g) {
    const std::size_t cut = starts[g + 1];
    if (cut == 0 || cut >= n) continue;
    const std::string at = " gap " + std::to_string(g);
    out.push_back({"a few samples across" + at, t(cut - 3), t(cut + 2)});
    out.push_back({"a unit each side of" + at, t(cut - ZamrelLineSummary::kLeaf), t(cut + ZamrelLineSummary::kLeaf)});
    out.push_back({"from the start over" + at, t(0), t(cut + 1)});
    out.push_back({"from the last sample before" + at, t(cut - 1), t(n - 1)});
    out.push_back({"the gap itself" + at, gaps[g].lost, gaps[g].found.value_or(gaps[g].lost)});
    out.push_back({"from inside" + at, gaps[g].lost + 0.1, t(cut + 3 * ZamrelLineSummary::kLeaf)});
  }
  return out;
}

// Lines cut by gaps at the ends of the summary's units of the first two
// levels and of a history block, at an odd place, with an open gap at the
// end and a side without voltages: the summaries give the walk's figures,
// the walk itself never integrating or pairing across a gap.
TEST(LineSummary, StretchesOverGapsReadFromTheSummariesEqualTheWalk) {
  constexpr std::size_t leaf = ZamrelLineSummary::kLeaf, block = ZamrelBlockList<double>::kBlockSize;
  struct GapsCase {
    const char* name;
    std::vector<GapSide> sides;
    bool open_end;
  };
  const GapsCase cases[] = {
      // The current's sides end at a unit's end, at a unit of the level
      // above and at a block's end; the voltage comes late and ends early.
      {"current cut at unit and block ends",
       {{3 * leaf, 0, 1.0}, {13 * leaf, 0.6, 0}, {block - 16 * leaf, 0.6, 0.7}, {20000, 0.6, 0}},
       false},
      // The voltage as long as the current: both lines cut at unit ends,
      // the voltage's sides one sample short of them.
      {"both lines cut at unit ends", {{8 * leaf, 0, 0}, {8 * leaf, 0, 0.01}, {5 * leaf + 7, 0, 0}}, true},
      {"a side without voltages, cut at odd places",
       {{2 * leaf + 5, 0, 0}, {3 * leaf - 11, 0, 0, false}, {9000, 0.6, 0}},
       false},
  };
  std::mt19937 rng(82);
  for (const GapsCase& c : cases) {
    auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
    const std::vector<ZamrelGap> gaps = board_with_gaps(c.sides, c.open_end, *voltage, *current, rng);
    ZamrelLineSummary v_summary, i_summary;
    v_summary.update(voltage);
    i_summary.update(current, voltage);
    const Lines lines(voltage, v_summary, current, i_summary);
    std::vector<Stretch> stretches = stretches_across(*current, gaps);
    const std::vector<Stretch> over_current = stretches_over(*current, rng), over_voltage = stretches_over(*voltage, rng);
    stretches.insert(stretches.end(), over_current.begin(), over_current.end());
    stretches.insert(stretches.end(), over_voltage.begin(), over_voltage.end());
    for (const Stretch& s : stretches) {
      expect_like_the_walk(lines, s.t0, s.t1, std::string(c.name) + ", " + s.name, gaps);
      if (::testing::Test::HasFatalFailure()) return;
    }
    // The gaps change the figures: the whole run bridged would differ.
    const ZamrelStretchSummary with = summarize_stretch_from_summaries({voltage, &v_summary}, {current, &i_summary},
                                                                       -1e9, 1e9, gaps);
    const ZamrelStretchSummary bridged =
        summarize_stretch_from_summaries({voltage, &v_summary}, {current, &i_summary}, -1e9, 1e9);
    ASSERT_TRUE(with.charge && bridged.charge && with.energy && bridged.energy) << c.name;
    EXPECT_GT(std::fabs(bridged.charge->millicoulombs - with.charge->millicoulombs), 1.0) << c.name;
    EXPECT_GT(std::fabs(bridged.energy->millijoules - with.energy->millijoules), 1.0) << c.name;
  }
}

// The same double, or both not a number.
bool same_figure(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Readings near the largest double overflow the units' sums: the figures
// are the walk's own, which scales them.
TEST(LineSummary, ReadingsNearTheLargestDoubleGiveTheWalksFigures) {
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  for (std::size_t k = 0; k < 20000; ++k) {
    const double t = static_cast<double>(k);
    voltage->time.push_back(t);
    voltage->value.push_back(k < 10000 ? 1e308 : -1e308);
    current->time.push_back(t);
    current->value.push_back(1.7e308);
  }
  ZamrelLineSummary v_summary, i_summary;
  v_summary.update(voltage);
  i_summary.update(current, voltage);
  for (const auto& [t0, t1] : {std::pair{0.0, 19999.0}, std::pair{100.0, 15000.0}, std::pair{9000.0, 9999.0}}) {
    const ZamrelStretchSummary got = summarize_stretch_from_summaries({voltage, &v_summary}, {current, &i_summary}, t0, t1);
    const ZamrelStretchSummary want =
        summarize_stretch(ZamrelHistorySamples(*voltage), ZamrelHistorySamples(*current), t0, t1);
    ASSERT_TRUE(got.voltage && want.voltage && got.current && got.charge && got.energy);
    EXPECT_PRED2(same_figure, got.voltage->mean, want.voltage->mean) << t0;
    EXPECT_PRED2(same_figure, *got.voltage->std_dev, *want.voltage->std_dev) << t0;
    EXPECT_PRED2(same_figure, got.current->mean, want.current->mean) << t0;
    EXPECT_PRED2(same_figure, *got.current->std_dev, *want.current->std_dev) << t0;
    EXPECT_PRED2(same_figure, got.charge->millicoulombs, want.charge->millicoulombs) << t0;
    EXPECT_PRED2(same_figure, got.energy->millijoules, want.energy->millijoules) << t0;
  }
}

// A summary of other samples, or none, is not read: the samples are walked.
TEST(LineSummary, ASummaryOfOtherSamplesIsLeftAside) {
  std::mt19937 rng(36);
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  auto other = std::make_shared<DataHistory>();
  grow(voltage, 5000, {0, 0.01, false, 3.3, 0.004}, rng);
  grow(current, 5000, {0, 0.01, false, 120, 1.5}, rng);
  grow(other, 5000, {0, 0.01, false, 50, 20}, rng);
  ZamrelLineSummary of_other, current_of_other;
  of_other.update(other);
  current_of_other.update(other, other);
  EXPECT_FALSE(of_other.summarises(voltage));
  expect_like_the_walk(Lines(voltage, of_other, current, current_of_other), -1e9, 1e9, "summaries of another line");
  const ZamrelStretchSummary none = summarize_stretch_from_summaries({voltage, nullptr}, {nullptr, nullptr}, -1e9, 1e9);
  ASSERT_TRUE(none.voltage);
  EXPECT_EQ(none.voltage->count, 5000u);
  EXPECT_FALSE(none.current || none.charge || none.energy);
}

// Summarised in steps of uneven sizes, ends of units and of blocks among
// them, a line ends with the very units of one summarised at once.
TEST(LineSummary, ALineSummarisedAStepAtATimeEndsAsOneSummarisedAtOnce) {
  std::mt19937 rng(41);
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  grow(voltage, 150000, {0, 0.01, true, 3.3, 0.004}, rng);
  grow(current, 150000, {0.003, 0.01, true, 120, 1.5}, rng);
  const std::size_t n = current->time.size();
  for (const std::size_t fine : {ZamrelLineSummary::kFineSamples, std::size_t{0}}) {
    SCOPED_TRACE(fine);
    ZamrelLineSummary v_once, i_once, v_steps, i_steps;
    for (ZamrelLineSummary* s : {&v_once, &i_once, &v_steps, &i_steps}) s->keep_fine(fine);
    v_once.update(voltage);
    i_once.update(current, voltage);
    for (std::size_t to = 1;; to = std::min(n, to * 3 + 517)) {
      v_steps.update_to(voltage, to);
      i_steps.update_to(current, voltage, to);
      EXPECT_EQ(v_steps.samples(), to);
      if (to == n) break;
    }
    EXPECT_TRUE(v_steps == v_once);
    EXPECT_TRUE(i_steps == i_once);
    // A step back summarises nothing less.
    v_steps.update_to(voltage, 10);
    EXPECT_EQ(v_steps.samples(), n);
  }
}

// What a maker makes on its thread is what the window's own updates would
// have made: the units and boxes of the line as it stood when the build
// began, then brought up to the samples that came meanwhile.
TEST(SummaryMaker, ALongLineIsSummarisedOnAThreadOfItsOwnAsAtOnce) {
  for (const std::size_t fine : {ZamrelLineSummary::kFineSamples, std::size_t{0}, std::size_t{30000}}) {
    SCOPED_TRACE(fine);
    std::mt19937 rng(42);
    auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
    grow(voltage, 120000, {0, 0.01, true, 3.3, 0.004}, rng);
    grow(current, 120000, {0.003, 0.01, true, 120, 1.5}, rng);
    const std::size_t v0 = voltage->time.size(), i0 = current->time.size();
    ZamrelSummaryMaker v_maker(1000), i_maker(1000);
    std::atomic<int> built{0};
    for (ZamrelSummaryMaker* m : {&v_maker, &i_maker}) {
      m->build_in_steps_of(20000);
      m->keep_fine(fine);
      m->keep_leaves(40000);
      m->on_built([&built] { ++built; });
    }
    EXPECT_FALSE(v_maker.update(voltage));
    EXPECT_FALSE(i_maker.update(current, voltage));
    EXPECT_TRUE(v_maker.building());
    // The histories grow meanwhile, as the window's readings do.
    grow(voltage, 700, {0, 0.01, true, 3.3, 0.004}, rng);
    grow(current, 700, {0.003, 0.01, true, 120, 1.5}, rng);
    ASSERT_TRUE(poll_until([&] { return built.load() == 2; }, 120));
    EXPECT_TRUE(v_maker.update(voltage));
    EXPECT_TRUE(i_maker.update(current, voltage));
    EXPECT_FALSE(v_maker.building());

    ZamrelLineSummary v_once, i_once;
    ZamrelPointIndex v_index, i_index;
    v_once.keep_fine(fine);
    i_once.keep_fine(fine);
    v_index.keep_leaves(40000);
    i_index.keep_leaves(40000);
    v_once.update_to(voltage, v0);
    v_once.update(voltage);
    i_once.update_to(current, voltage, i0);
    i_once.update(current, voltage);
    ZamrelPointSpan v_points = ZamrelPointSpan::of_blocks(voltage->time, voltage->value);
    ZamrelPointSpan i_points = ZamrelPointSpan::of_blocks(current->time, current->value);
    v_points.size = v0;
    i_points.size = i0;
    v_index.extend(v_points);
    i_index.extend(i_points);
    v_index.extend(ZamrelPointSpan::of_blocks(voltage->time, voltage->value));
    i_index.extend(ZamrelPointSpan::of_blocks(current->time, current->value));
    EXPECT_TRUE(v_maker.summary() == v_once);
    EXPECT_TRUE(i_maker.summary() == i_once);
    EXPECT_TRUE(v_maker.index() == v_index);
    EXPECT_TRUE(i_maker.index() == i_index);
    EXPECT_TRUE(i_maker.summary().pairs_with(voltage));
    expect_like_the_walk(Lines(voltage, v_maker.summary(), current, i_maker.summary()), -1e9, 1e9, "made on a thread");
    // A few samples more are taken in place.
    grow(voltage, 300, {0, 0.01, true, 3.3, 0.004}, rng);
    EXPECT_TRUE(v_maker.update(voltage));
    EXPECT_EQ(v_maker.summary().samples(), voltage->time.size());
    EXPECT_EQ(v_maker.index().size(), voltage->time.size());
  }
}

// A build for samples no longer asked for is dropped: another line is
// summarised in its place, and a maker let go mid-build stops it.
TEST(SummaryMaker, ABuildForALineReplacedOrLetGoIsDropped) {
  std::mt19937 rng(43);
  auto line = std::make_shared<DataHistory>(), other = std::make_shared<DataHistory>();
  grow(line, 300000, {0, 0.01, false, 3.3, 0.004}, rng);
  grow(other, 900, {5, 0.01, false, 50, 2}, rng);
  ZamrelSummaryMaker maker(1000);
  maker.build_in_steps_of(1000);
  EXPECT_FALSE(maker.update(line));
  EXPECT_TRUE(maker.update(other));
  ZamrelLineSummary once;
  once.update(other);
  EXPECT_TRUE(maker.summary() == once);
  EXPECT_EQ(maker.index().size(), 900u);
  EXPECT_FALSE(maker.update(line));
  EXPECT_TRUE(maker.update(nullptr));
  EXPECT_EQ(maker.summary().samples(), 0u);
  {
    ZamrelSummaryMaker gone(1000);
    gone.build_in_steps_of(1000);
    EXPECT_FALSE(gone.update(line));
  }
  // Everything in place by default.
  ZamrelSummaryMaker in_place;
  EXPECT_TRUE(in_place.update(line));
  EXPECT_EQ(in_place.summary().samples(), line->time.size());
}

}  // namespace
