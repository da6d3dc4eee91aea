/*
 * Checks counters that integrate charge and energy sample by sample, and the stop conditions that
 * watch their figures. The counter tests make up voltage and current lines, feed them through
 * feed_board in passes, and compare the result with current_integrals, which computes the same
 * figures from whole vectors. The condition tests feed one sample at a time, counter first, and
 * look at when a run ends, on which board and with what events. The last tests cover the elapsed
 * time text and the mean power of a stretch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/zamrel_running_counter.h"
#include "analysis/zamrel_sample_vectors.h"
#include "analysis/zamrel_stop_conditions.h"
#include "analysis/zamrel_stretch.h"

namespace {


// One line of samples: time[k] belongs to value[k], so both vectors must grow together. An empty
// one stands for a line the board does not give.
struct CounterLine {
  std::vector<double> time, value;
  ZamrelSampleVectors view() const { return {time, value}; }
};

// Two lines as a board gives them: voltage and current read one after the
// other at `rate`, with some jitter, sometimes at the same time, a
// discharge with noise.
void board_lines(unsigned seed, std::size_t n, CounterLine& v, CounterLine& i) {
  // The seed fixes the random engine, but the standard leaves the distributions' algorithms to the
  // library, so the exact samples may differ between platforms. The tests therefore compare two
  // computed results, not stored figures.
  std::mt19937 random(seed);
  // The offset stays under 0.04, the smallest step of t, so current sample k never comes before
  // voltage k and always before voltage k + 1. Passes that cut both lines at the same index thus
  // stay in time order; a larger offset would break that.
  std::uniform_real_distribution<double> jitter(0.0, 0.02), offset(0.0, 0.0399), noise(-0.01, 0.01);
  std::bernoulli_distribution same(0.2);
  double t = 0.013;
  for (std::size_t k = 0; k < n; ++k) {
    t += 0.04 + jitter(random);
    v.time.push_back(t);
    v.value.push_back(4.1 - 0.0005 * double(k) + noise(random));
    // Nearer the voltage before it or the one after it, as it falls.
    const double ti = same(random) ? t : t + offset(random);
    i.time.push_back(ti);
    // The sign flips every 25 samples, so charge and energy are summed with both signs. It also
    // puts a jump from about -120 to 480 at each multiple of 50, which the gap test uses at sample
    // 200.
    i.value.push_back((k % 50 < 25 ? 480.0 : -120.0) + 10 * noise(random));
  }
}

// Feeds the lines in passes of `chunk` samples a line, as copies of the link
// hand them over.
ZamrelCounterFigures count_in_passes(const CounterLine& v, const CounterLine& i, std::size_t chunk,
                                     const std::vector<ZamrelGap>& gaps = {}) {
  // One counter lives through all passes, so what it holds from the last samples of a pass must
  // carry into the next. The chunk must be above zero, or the loop would never move on.
  ZamrelRunningCounter counter;
  for (std::size_t end = 0; end < std::max(v.time.size(), i.time.size());) {
    const std::size_t first = end;
    end += chunk;
    CounterLine vp, ip;
    // Each pass holds the line from its very start, not just the new samples; the index given to
    // feed_board tells where the new ones begin. With a chunk of 3 the second pass holds samples 0
    // to 5 and starts at 3. The clamps cover a last short pass and an empty line.
    vp.time.assign(v.time.begin(), v.time.begin() + std::min(end, v.time.size()));
    vp.value.assign(v.value.begin(), v.value.begin() + std::min(end, v.value.size()));
    ip.time.assign(i.time.begin(), i.time.begin() + std::min(end, i.time.size()));
    ip.value.assign(i.value.begin(), i.value.begin() + std::min(end, i.value.size()));
    feed_board(counter, vp.view(), std::min(first, vp.time.size()), ip.view(), std::min(first, ip.time.size()), gaps,
               [](char, double, double) {});
  }
  return counter.figures();
}

TEST(RunningCounter, EqualsTheStretchOfTheWholeRunInAnyPasses) {
  for (const unsigned seed : {1u, 7u, 42u}) {
    CounterLine v, i;
    board_lines(seed, 2000, v, i);
    const ZamrelCurrentIntegrals whole = current_integrals(i.view(), {0, i.time.size()}, v.view());
    // From one sample a pass to a chunk longer than the 2000 samples, which feeds everything at
    // once.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{5000}}) {
      const ZamrelCounterFigures got = count_in_passes(v, i, chunk);
      // The same sums in the same order: the same doubles.
      EXPECT_EQ(got.charge_mas, *whole.charge) << "seed " << seed << " chunk " << chunk;
      // Stops here when there is no energy, since the next line dereferences it.
      ASSERT_TRUE(got.energy_vmas);
      EXPECT_EQ(*got.energy_vmas, *whole.energy) << "seed " << seed << " chunk " << chunk;
    }
  }
}

TEST(RunningCounter, FiguresMidRunAreThoseOfAStretchEndingThere) {
  CounterLine v, i;
  board_lines(3, 300, v, i);
  ZamrelRunningCounter counter;
  std::size_t seen = 0;
  // The callback reads the counter in the middle of feeding, so the figures must already include
  // the sample it is called for.
  feed_board(counter, v.view(), 0, i.view(), 0, {}, [&](char kind, double, double) {
    if (kind != 'I') return;
    ++seen;
    // The voltage samples known when this current sample came.
    CounterLine known_v;
    // Only voltages up to this current sample are taken, as a later one could change the energy.
    // One at the very same time counts as known, so it has to be fed before the current.
    for (std::size_t k = 0; k < v.time.size() && v.time[k] <= i.time[seen - 1]; ++k) {
      known_v.time.push_back(v.time[k]);
      known_v.value.push_back(v.value[k]);
    }
    const ZamrelCurrentIntegrals want = current_integrals(i.view(), {0, seen}, known_v.view());
    const ZamrelCounterFigures got = counter.figures();
    // A single current sample spans no time, so there is nothing to compare before the second.
    if (seen >= 2) {
      // A failed ASSERT in a lambda leaves only the lambda, so the samples after it are still fed,
      // counted and compared.
      ASSERT_NEAR(got.charge_mas, *want.charge, 1e-9 * std::fabs(*want.charge) + 1e-12) << seen;
      ASSERT_NEAR(*got.energy_vmas, *want.energy, 1e-9 * std::fabs(*want.energy) + 1e-12) << seen;
    }
  });
  EXPECT_EQ(seen, 300u);
}

TEST(RunningCounter, NothingIsJoinedAcrossAGap) {
  CounterLine v, i;
  board_lines(5, 400, v, i);
  // The board lost after sample 199 and found before sample 200.
  const double lost = std::max(v.time[199], i.time[199]), found = std::min(v.time[200], i.time[200]);
  const std::vector<ZamrelGap> gaps = {{lost, found}};
  auto part = [&](std::size_t a, std::size_t b, CounterLine& pv, CounterLine& pi) {
    pv.time.assign(v.time.begin() + a, v.time.begin() + b);
    pv.value.assign(v.value.begin() + a, v.value.begin() + b);
    pi.time.assign(i.time.begin() + a, i.time.begin() + b);
    pi.value.assign(i.value.begin() + a, i.value.begin() + b);
  };
  CounterLine v1, i1, v2, i2;
  part(0, 200, v1, i1);
  part(200, 400, v2, i2);
  const ZamrelCurrentIntegrals before = current_integrals(i1.view(), {0, 200}, v1.view());
  const ZamrelCurrentIntegrals after = current_integrals(i2.view(), {0, 200}, v2.view());
  // Passes of 7 put samples 196 to 202 together, so the gap falls inside a pass and not on the
  // border between two.
  const ZamrelCounterFigures got = count_in_passes(v, i, 7, gaps);
  // Not exact equality: adding two separate sums rounds differently from one running sum.
  EXPECT_NEAR(got.charge_mas, *before.charge + *after.charge, 1e-9);
  EXPECT_NEAR(*got.energy_vmas, *before.energy + *after.energy, 1e-9);
  // The stretch of the whole run with the board's gaps says the same.
  const ZamrelCurrentIntegrals stretch = current_integrals(i.view(), {0, 400}, v.view(), gaps);
  EXPECT_NEAR(got.charge_mas, *stretch.charge, 1e-9);
  EXPECT_NEAR(*got.energy_vmas, *stretch.energy, 1e-9);
  // Bridged, the gap's long straight line would add a good part.
  const ZamrelCounterFigures bridged = count_in_passes(v, i, 7);
  // The current goes from about -120 to about 480 mA across the gap, 180 on average, so a join of
  // 0.05 s, for example, adds about 9 mA s, well over the limit.
  EXPECT_GT(std::fabs(bridged.charge_mas - got.charge_mas), 1.0);
}

TEST(RunningCounter, ACurrentOnlyBoardCountsChargeAndNoEnergy) {
  CounterLine v, i;
  board_lines(9, 100, v, i);
  const ZamrelCounterFigures got = count_in_passes(CounterLine{}, i, 10);
  EXPECT_EQ(got.charge_mas, *current_integrals(i.view(), {0, 100}, CounterLine{}.view()).charge);
  EXPECT_FALSE(got.energy_vmas);
  // Charge is kept in mA s; 3600 of them make one mAh.
  EXPECT_NEAR(got.milliamp_hours(), got.charge_mas / 3600.0, 1e-15);
}

// A board's samples fed through a counter into the conditions, as a run's
// watch does.
struct ConditionBench {
  ZamrelStopConditions conditions;
  std::map<std::string, ZamrelRunningCounter> counters;
  explicit ConditionBench(std::vector<ZamrelStopCondition> c) : conditions(std::move(c)) {}
  void voltage(const std::string& uuid, double t, double value) {
    // The counter takes the sample before the conditions see it, so the figures passed on include
    // it. The other way round, a charge or energy level would be noticed one sample late. A
    // board's counter is created at its first sample.
    counters[uuid].add_voltage(t, value, {});
    conditions.voltage(uuid, t, value, counters[uuid].figures());
  }
  void current(const std::string& uuid, double t, double value) {
    counters[uuid].add_current(t, value, {});
    conditions.current(uuid, t, value, counters[uuid].figures());
  }
};

// The default of five samples is what the first three rows of the level table below rely on.
ZamrelStopCondition condition(ZamrelStopCondition::Kind kind, double level, std::string board = {},
                              bool warn_only = false, std::size_t samples = 5) {
  ZamrelStopCondition c;
  c.kind = kind;
  c.level = level;
  c.board = std::move(board);
  c.warn_only = warn_only;
  c.samples = samples;
  return c;
}

using K = ZamrelStopCondition::Kind;

TEST(StopConditions, LevelsHoldOnlyForTheirConsecutiveSamples) {
  struct Case {
    const char* name;
    ZamrelStopCondition condition;
    std::vector<double> values;  // one a second, voltage or current as the kind looks at
    std::optional<std::size_t> stops_at;  // the sample that ends the run
  };
  // Each row turns on one rule. In the second, the values at 1 to 5 are the five in a row, so the
  // run ends at index 5; in the first, 3.4 at index 2 breaks the count and only four follow. In
  // the fifth, -19, 19 and -5 are all under 20 by magnitude, whatever their sign, so index 4 ends
  // it.
  const std::vector<Case> cases = {
      {"below, one noisy sample", condition(K::voltage_below, 3.3), {3.4, 3.2, 3.4, 3.2, 3.2, 3.2, 3.2, 3.4}, {}},
      {"below, five in a row", condition(K::voltage_below, 3.3), {3.4, 3.2, 3.2, 3.2, 3.2, 3.2, 3.2}, 5},
      {"below, at the level is not below", condition(K::voltage_below, 3.3), {3.3, 3.3, 3.3, 3.3, 3.3, 3.3}, {}},
      {"above, two asked", condition(K::voltage_above, 4.2, {}, false, 2), {4.1, 4.3, 4.1, 4.3, 4.25}, 4},
      {"current by magnitude", condition(K::current_below, 20, {}, false, 3), {-500, -30, -19, 19, -5}, 4},
      {"current never below", condition(K::current_below, 20, {}, false, 3), {-500, -30, -21, 21, -25}, {}},
  };
  for (const Case& c : cases) {
    ConditionBench bench({c.condition});
    std::optional<std::size_t> stopped;
    for (std::size_t k = 0; k < c.values.size() && !stopped; ++k) {
      if (c.condition.kind == K::current_below) {
        bench.current("B", double(k), c.values[k]);
      } else {
        bench.voltage("B", double(k), c.values[k]);
      }
      if (bench.conditions.ended()) stopped = k;
    }
    // Compares optionals, so a row that must not stop passes only when nothing ended the run.
    EXPECT_EQ(stopped, c.stops_at) << c.name;
    if (!stopped) continue;
    const ZamrelConditionEvent& e = *bench.conditions.ended();
    EXPECT_EQ(e.board, "B") << c.name;
    EXPECT_EQ(e.value, c.values[*stopped]) << c.name;
    EXPECT_NE(e.text.find("on board B: " + c.condition.text()), std::string::npos) << e.text;
  }
}

TEST(StopConditions, ChargeAndEnergyByMagnitudeOnTheNamedBoardOrAnyOne) {
  // 360 mA for 10 s is 1 mAh; at 4 V, 4 mWh. Board A charges (negative), B discharges.
  for (const bool named : {false, true}) {
    // At 400 mA board A reaches 0.5 mAh after about 4.5 s, and B at 360 mA after about 5 s. B's 3
    // mWh would take 7.5 s, so the charge condition, index 0, comes first in both rounds.
    ConditionBench bench({condition(K::charge, 0.5, named ? "B" : ""), condition(K::energy, 3.0, "B")});
    std::string first;
    for (int k = 0; k <= 100 && !bench.conditions.ended(); ++k) {
      const double t = 0.1 * k;
      for (const char* uuid : {"A", "B"}) {
        bench.voltage(uuid, t, 4.0);
        bench.current(uuid, t, std::string(uuid) == "A" ? -400.0 : 360.0);
      }
    }
    ASSERT_TRUE(bench.conditions.ended());
    const ZamrelConditionEvent& e = *bench.conditions.ended();
    // A's faster charge ends the run unless the condition names B.
    EXPECT_EQ(e.board, named ? "B" : "A");
    EXPECT_EQ(e.condition, 0u);
    EXPECT_GE(std::fabs(e.value), 0.5);
    // The level can be overshot by at most one step of 0.1 s at 400 mA, about 0.011 mAh.
    EXPECT_LT(std::fabs(e.value), 0.5 + 0.1 * 400 / 3600.0 + 1e-12);
    // The level is compared by magnitude, but the event keeps the sign of the charge.
    if (!named) EXPECT_LT(e.value, 0);
  }
  // A bench of its own, because above the charge condition ends the run before the energy gets
  // that far.
  ConditionBench energy({condition(K::energy, 3.0, "B")});
  for (int k = 0; k <= 100 && !energy.conditions.ended(); ++k) {
    energy.voltage("B", 0.1 * k, 4.0);
    energy.current("B", 0.1 * k, 360.0);
  }
  ASSERT_TRUE(energy.conditions.ended());
  EXPECT_NEAR(energy.conditions.ended()->value, 3.0, 0.1 * 4 * 360 / 3600.0 + 1e-9);
}

TEST(StopConditions, AWarningGoesOnAndComesAgainOnlyAfterTheLevelWasLeft) {
  ConditionBench bench({condition(K::voltage_below, 3.3, "", true, 2)});
  std::vector<ZamrelConditionEvent> events;
  // Two low samples warn at 1 s, and those at 2 and 3 s stay silent. The 3.4 at 4 s leaves the
  // level, so the low samples at 5 and 6 s warn again at 6 s.
  const std::vector<double> values = {3.2, 3.2, 3.2, 3.2, 3.4, 3.2, 3.2};
  for (std::size_t k = 0; k < values.size(); ++k) {
    bench.voltage("B", double(k), values[k]);
    for (ZamrelConditionEvent& e : bench.conditions.take_events()) events.push_back(std::move(e));
  }
  EXPECT_FALSE(bench.conditions.ended());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, ZamrelConditionEvent::Kind::warn);
  EXPECT_EQ(events[0].time, 1.0);
  EXPECT_EQ(events[1].time, 6.0);
  EXPECT_EQ(events[0].text.rfind("[WARNING] ", 0), 0u) << events[0].text;
  EXPECT_EQ(events[0].mark, "Warning: voltage below 3.3 V for 2 samples");
}

TEST(StopConditions, ALostBoardIsSuspendedAndItsRunStartsAgain) {
  ConditionBench bench({condition(K::voltage_below, 3.3, "B", false, 3)});
  bench.voltage("B", 0, 3.2);
  bench.voltage("B", 1, 3.2);
  bench.conditions.lost("B", 1.5);
  bench.voltage("A", 2, 3.0);  // another board: not named
  bench.conditions.found("B", 5);
  // The two low samples before the loss no longer count; had they, this one would be the third and
  // end the run. Three new ones are needed, at 5, 6 and 7 s.
  bench.voltage("B", 5, 3.2);
  bench.voltage("B", 6, 3.2);
  EXPECT_FALSE(bench.conditions.ended());
  bench.voltage("B", 7, 3.2);
  ASSERT_TRUE(bench.conditions.ended());
  EXPECT_EQ(bench.conditions.ended()->time, 7.0);
  // Reading ended() does not use up the stop event; it is still handed out here, after the
  // suspended and resumed ones.
  const std::vector<ZamrelConditionEvent> events = bench.conditions.take_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, ZamrelConditionEvent::Kind::suspended);
  EXPECT_NE(events[0].text.find("suspended"), std::string::npos);
  EXPECT_EQ(events[1].kind, ZamrelConditionEvent::Kind::resumed);
  EXPECT_EQ(events[2].kind, ZamrelConditionEvent::Kind::stop);
}

TEST(StopConditions, DurationClockAndWhatIsLeft) {
  ZamrelStopCondition at_clock;
  at_clock.kind = K::clock;
  // Minutes since local midnight, so 14:30 is 870.
  at_clock.clock_minutes = 14 * 60 + 30;
  ZamrelStopConditions conditions({condition(K::duration, 90), at_clock, condition(K::charge, 2)});
  std::tm local{};
  local.tm_year = 126;
  local.tm_mon = 5;
  local.tm_mday = 1;
  local.tm_hour = 14;
  local.tm_min = 29;
  // A negative value lets mktime work out whether daylight saving time applies, so the start is
  // 14:29:00 local time in any zone.
  local.tm_isdst = -1;
  const std::timespec start{std::mktime(&local), 0};
  conditions.set_start(start);
  // The start is one minute before the clock time, so 30 s into the run the duration has 60 s left
  // and the clock 30 s. The charge condition answers in its own unit: all of its 2, as nothing was
  // counted.
  EXPECT_DOUBLE_EQ(*conditions.remaining(0, 30), 60);
  EXPECT_DOUBLE_EQ(*conditions.remaining(1, 30), 30);
  EXPECT_DOUBLE_EQ(*conditions.remaining(2, 30), 2);
  conditions.tick(59.9);
  EXPECT_FALSE(conditions.ended());
  conditions.tick(60);
  ASSERT_TRUE(conditions.ended());
  // The clock condition at 60 s comes before the duration of 90 s.
  EXPECT_EQ(conditions.ended()->condition, 1u);
  EXPECT_NE(conditions.ended()->text.find("at 14:30"), std::string::npos) << conditions.ended()->text;
  // A time already passed today falls tomorrow.
  EXPECT_DOUBLE_EQ(ZamrelStopConditions::clock_run_time(start, 14 * 60 + 28), 23 * 3600.0 + 59 * 60);
}

TEST(StopConditions, ElapsedText) {
  EXPECT_EQ(elapsed_text(0), "0:00:00");
  // Part seconds are cut off, not rounded; hours run on past 24, and a negative time shows as
  // zero.
  EXPECT_EQ(elapsed_text(65.9), "0:01:05");
  EXPECT_EQ(elapsed_text(3600 * 27 + 61), "27:01:01");
  EXPECT_EQ(elapsed_text(-3), "0:00:00");
}

// The mean power is the energy over the time it was integrated over, not
// over the stretch drawn, which may reach past the samples.
TEST(StretchMeanPower, TheEnergyOverItsOwnSpan) {
  CounterLine v, i;
  for (int k = 0; k <= 10; ++k) {
    v.time.push_back(k);
    v.value.push_back(3.3);
    // Current samples sit a quarter second after the voltages and run from 0.25 to 10.25 s, so the
    // integrated span is 10 s, while the stretch asked for below is 20 s wide.
    i.time.push_back(k + 0.25);
    i.value.push_back(k < 5 ? 100.0 : 140.0);
  }
  const ZamrelStretchSummary wide = summarize_stretch(v.view(), i.view(), -5, 15);
  ASSERT_TRUE(wide.mean_power_mw());
  EXPECT_NEAR(*wide.mean_power_mw(), wide.energy->millijoules / 10.0, 1e-12);
  // 3.3 V times 100 mA for four seconds, 120 mA on average for one, 140 mA for five.
  EXPECT_NEAR(*wide.mean_power_mw(), 3.3 * (100 * 4 + 120 + 140 * 5) / 10.0, 1e-9);
  // Lost at 4.3 s, back at 5 s: the energy covers 4 s and 5 s, not the gap.
  const ZamrelStretchSummary gapped = summarize_stretch(v.view(), i.view(), -5, 15, {{4.3, 5.0}});
  // The gap lasts 0.7 s, but the whole second between the current samples at 4.25 and 5.25 s drops
  // out, since the two are not joined. That leaves 0.25 to 4.25 s and 5.25 to 10.25 s.
  EXPECT_NEAR(gapped.integrated_span, 4.0 + 5.0, 1e-12);
  EXPECT_NEAR(*gapped.mean_power_mw(), gapped.energy->millijoules / 9.0, 1e-12);
  EXPECT_FALSE(summarize_stretch(v.view(), i.view(), 0.2, 1.0).mean_power_mw());  // one current sample
  EXPECT_FALSE(summarize_stretch(CounterLine{}.view(), i.view(), -5, 15).mean_power_mw());  // no voltage
}

}  // namespace
