#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "analysis/zamrel_capture.h"
#include "analysis/zamrel_hit_test.h"
#include "analysis/zamrel_linear_fit.h"
#include "support/brute_nearest.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<double> ramp(int n) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) v.push_back(k);
  return v;
}

TEST(CaptureMeans, TheLastTenValuesOrAllOfFewer) {
  struct Case {
    int samples;
    std::size_t copied;
    double mean;
  };
  for (const Case& c : {Case{0, 0, 0.0}, Case{2, 2, 0.5}, Case{3, 3, 1.0}, Case{10, 10, 4.5}, Case{25, 10, 19.5}}) {
    const std::vector<double> window = last_values(ramp(c.samples), kCaptureSamples);
    ASSERT_EQ(window.size(), c.copied) << c.samples;
    if (!window.empty()) EXPECT_EQ(window.back(), c.samples - 1);
    EXPECT_DOUBLE_EQ(mean_of(window), c.mean) << c.samples;
  }
}

TEST(CaptureMeans, FiniteReadingsHaveAFiniteMean) {
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    const char* name;
    std::vector<double> values;
    double mean;
  };
  const Case cases[] = {
      {"ten near the largest double", std::vector<double>(10, 1e308), 1e308},
      {"ten of the largest", std::vector<double>(10, kMax), kMax},
      {"ten of the most negative", std::vector<double>(10, -kMax), -kMax},
      {"large with an ordinary one", {1e308, 1e308, 1.0}, 1e308 / 3.0 * 2.0},
      {"large of both signs", {1e308, 1e308, 1e308, -1e308}, 5e307},
  };
  for (const Case& c : cases) {
    const double mean = mean_of(c.values);
    EXPECT_TRUE(std::isfinite(mean)) << c.name;
    EXPECT_DOUBLE_EQ(mean, c.mean) << c.name;
  }
  // Ten equal readings whose sum rounds up: the mean is the reading itself.
  EXPECT_EQ(mean_of(std::vector<double>(10, -2.9444959457990247e+47)), -2.9444959457990247e+47);
  // Ordinary readings keep the plain sum divided by the count, to the bit.
  EXPECT_EQ(mean_of({0.1, 0.2, 0.3}), (0.1 + 0.2 + 0.3) / 3.0);
  EXPECT_EQ(mean_of({3.3019, 3.3025, 3.3001}), (3.3019 + 3.3025 + 3.3001) / 3.0);
  // A value that is not finite stays visible in the mean.
  EXPECT_TRUE(std::isinf(mean_of({1.0, kInf, 2.0})));
  EXPECT_TRUE(std::isnan(mean_of({1.0, kNaN, 2.0})));
}

struct FitCase {
  const char* name;
  std::vector<double> x, y;
  const char* label;
};

TEST(LinearFit, SlopeInterceptAndRSquared) {
  const FitCase cases[] = {
      {"two points", {1, 3}, {1, 5}, "y = 2.0000x + -1.0000\nR² = 1.0000"},
      {"flat line", {1, 2, 4}, {4, 4, 4}, "y = 0.0000x + 4.0000\nR² = 0.0000"},
      {"negative intercept", {0, 1}, {-0.25, 0.75}, "y = 1.0000x + -0.2500\nR² = 1.0000"},
      // ȳ = 2/3, SS_tot = 2/3, residuals -1/6, 1/3, -1/6: SS_res = 1/6, R² = 0.75.
      {"scattered", {0, 1, 2}, {0, 1, 1}, "y = 0.5000x + 0.1667\nR² = 0.7500"},
      // The V/I of a source with 4.7 Ω inside: volts against milliamperes.
      {"source", {100, 200, 300, 400}, {4.53, 4.06, 3.59, 3.12}, "y = -0.0047x + 5.0000\nR² = 1.0000"},
  };
  for (const FitCase& c : cases) {
    const auto fit = fit_linear(c.x, c.y);
    ASSERT_TRUE(fit) << c.name;
    EXPECT_EQ(linear_fit_label(*fit), c.label) << c.name;
  }
  const auto flat = fit_linear({1, 2, 4}, {4, 4, 4});
  EXPECT_EQ(flat->r_squared, 0.0);  // exactly, not nearly
}

TEST(LinearFit, NoLineWhereNoneIsDefined) {
  const FitCase cases[] = {
      {"one point", {1}, {2}, ""},
      {"no points", {}, {}, ""},
      {"all x equal", {0.1, 0.1, 0.1}, {1, 2, 3}, ""},
      {"lengths differ", {1, 2, 3}, {1, 2}, ""},
      {"NaN x", {1, kNaN, 3}, {1, 2, 3}, ""},
      {"NaN y", {1, 2, 3}, {1, kNaN, 3}, ""},
      {"infinite y", {1, 2, 3}, {1, kInf, 3}, ""},
      {"slope overflows", {0, 1e-300}, {0, 1e300}, ""},
  };
  for (const FitCase& c : cases) EXPECT_FALSE(fit_linear(c.x, c.y)) << c.name;
}

TEST(LinearFit, CurveSpansTheDataEvenly) {
  const auto fit = fit_linear({0.3, 2.0, 0.7}, {1, 2, 3});
  ASSERT_TRUE(fit);
  std::vector<double> x, y;
  linear_fit_curve(*fit, 100, x, y);
  ASSERT_EQ(x.size(), 100u);
  EXPECT_EQ(x.front(), 0.3);
  EXPECT_EQ(x.back(), 2.0);
  for (int k = 1; k < 100; ++k) {
    EXPECT_NEAR(x[k] - x[k - 1], 1.7 / 99, 1e-12);
    EXPECT_DOUBLE_EQ(y[k], fit->slope * x[k] + fit->intercept);
  }
}

// Pixels equal to data: x from the left, y from a bottom edge at 1000.
const ZamrelAxisMap kX{0, 1000, 0, 1000, false, false};
const ZamrelAxisMap kY{0, 1000, 1000, 1000, true, false};

struct HitLine {
  std::vector<double> x, y;
  double x_from = -kInf, x_to = kInf;  // the pixels shown
  ZamrelHitCandidate candidate() const {
    return {ZamrelPointSpan{x.data(), y.data(), x.size(), 1}, kX, kY, nullptr, x_from, x_to};
  }
};

struct HitCase {
  const char* name;
  std::vector<HitLine> lines;
  double px, py;  // release in pixels
  bool hit;
  std::size_t candidate, index;
};

TEST(HitTest, NearestPointWithItsTieRules) {
  const HitLine empty;
  const HitLine a{{100, 200, 300}, {500, 500, 500}};  // pixels (100,500) (200,500) (300,500)
  const HitLine b{{200, 400}, {500, 500}};
  const HitLine twins{{100, 100, 150}, {500, 500, 500}};
  const HitLine pair{{100, 140}, {500, 500}};
  const HitLine shown{{100, 140, 300}, {500, 500, 500}, 120, 300};  // the first point lies left of the shown pixels
  const HitCase cases[] = {
      {"nearest of one line", {a}, 190, 510, true, 0, 1},
      {"49.9 px away", {a}, 300, 549.9, true, 0, 2},
      {"50 px away is too far", {a}, 300, 550, false, 0, 0},
      {"far from every point", {a}, 700, 100, false, 0, 0},
      {"tie between lines: the first line", {a, b}, 200, 520, true, 0, 1},
      {"tie between lines, order swapped", {b, a}, 200, 520, true, 0, 0},
      {"tie within a line: the lower index", {twins}, 100, 530, true, 0, 0},
      {"equal distance on both sides", {pair}, 120, 500, true, 0, 0},
      {"an empty line is skipped", {empty, a}, 300, 505, true, 1, 2},
      {"the nearer line wins", {a, b}, 395, 500, true, 1, 1},
      {"nothing to hit", {empty}, 0, 0, false, 0, 0},
      {"a nearer point beside the shown pixels is not hit", {shown}, 118, 500, true, 0, 1},
      {"nor when it is the only one near", {shown}, 80, 500, false, 0, 0},
      {"the edge of the shown pixels counts", {shown}, 300, 510, true, 0, 2},
  };
  for (const HitCase& c : cases) {
    std::vector<ZamrelHitCandidate> candidates;
    for (const HitLine& line : c.lines) candidates.push_back(line.candidate());
    for (auto search : {&nearest_point_scan, &nearest_point}) {
      const auto hit = search(candidates, c.px, c.py, 50.0);
      ASSERT_EQ(hit.has_value(), c.hit) << c.name;
      if (!hit) continue;
      EXPECT_EQ(hit->candidate, c.candidate) << c.name;
      EXPECT_EQ(hit->index, c.index) << c.name;
    }
  }
}

TEST(HitTest, PointsWithoutAPixelAreNeverHit) {
  const HitLine odd{{kNaN, 100, 101, kInf}, {500, kNaN, 500, 500}};
  const auto hit = nearest_point_scan({odd.candidate()}, 100, 500, kInf);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->index, 2u);
}

// A span's walk hands every point once, in order, with its own coordinates:
// across block ends for points in blocks, and at its stride for points
// interleaved with other fields.
TEST(PointSpan, WalksEveryPointInOrderAcrossBlockEnds) {
  constexpr std::size_t kBlock = ZamrelBlockList<double>::kBlockSize;
  ZamrelBlockList<double> xs, ys;
  std::vector<double> triples;  // (other, x, y) per point
  for (std::size_t k = 0; k < 2 * kBlock + 10; ++k) {
    xs.push_back(static_cast<double>(k));
    ys.push_back(-static_cast<double>(k));
    triples.insert(triples.end(), {7.0, static_cast<double>(k), -static_cast<double>(k)});
  }
  const ZamrelPointSpan in_blocks = ZamrelPointSpan::of_blocks(xs, ys);
  const ZamrelPointSpan strided{&triples[1], &triples[2], xs.size(), 3};
  struct Range {
    std::size_t first, end;
  };
  for (const ZamrelPointSpan& span : {in_blocks, strided}) {
    for (const Range r : {Range{0, 2 * kBlock + 10}, Range{kBlock - 3, kBlock + 3}, Range{2 * kBlock, 2 * kBlock + 10},
                          Range{5, 70}, Range{9, 9}}) {
      std::size_t next = r.first;
      bool right = true;
      span.for_each(r.first, r.end, [&](std::size_t k, double x, double y) {
        right = right && k == next && x == static_cast<double>(k) && y == -static_cast<double>(k);
        ++next;
      });
      EXPECT_TRUE(right) << r.first << ".." << r.end << (span.xs ? " in blocks" : " strided");
      EXPECT_EQ(next, r.end) << r.first << ".." << r.end;
    }
  }
}

bool same(const std::optional<ZamrelHit>& a, const std::optional<ZamrelHit>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->candidate == b->candidate && a->index == b->index &&
         std::memcmp(&a->distance, &b->distance, sizeof(double)) == 0;
}

// The indexed search must answer exactly what the plain scan answers, ties
// and all, while the lines grow in uneven steps; so must both over the same
// points kept in blocks, as a history keeps them, the lines passing several
// block ends.
TEST(HitTest, IndexedSearchAnswersAsThePlainScan) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::size_t most_blocks = 0;
  for (int round = 0; round < 6; ++round) {
    // Monitor-like lines: times increase, values are noisy and coarsely
    // quantised so that equal distances occur; a few NaNs and repeats.
    struct Grown {
      std::vector<double> t, v;
      ZamrelPointIndex index;
      ZamrelBlockList<double> block_t, block_v;
      ZamrelPointIndex block_index;
    } lines[2];
    const ZamrelAxisMap x_map{0, 0, 60, 1100, false, round % 3 == 2};
    const ZamrelAxisMap y_maps[2] = {{-4, 4, 640, 560, true, false}, {90, 130, 640, 560, true, round % 2 == 1}};
    int checks = 0, hits = 0;
    for (int step = 0; step < 8; ++step) {
      for (int l = 0; l < 2; ++l) {
        const int add = static_cast<int>(unit(rng) * (step < 4 ? 900 : 60000)) + (step == 0 ? 1 : 0);
        for (int k = 0; k < add; ++k) {
          const double t = lines[l].t.empty() ? 0.0 : lines[l].t.back() + (unit(rng) < 0.05 ? 0.0 : 0.04);
          double v = std::round((l == 0 ? 0 : 110) + (l == 0 ? 1.0 : 5.0) * noise(rng));
          if (unit(rng) < 0.001) v = kNaN;
          lines[l].t.push_back(t);
          lines[l].v.push_back(v);
          lines[l].block_t.push_back(t);
          lines[l].block_v.push_back(v);
        }
        lines[l].index.extend(ZamrelPointSpan{lines[l].t.data(), lines[l].v.data(), lines[l].t.size(), 1});
        lines[l].block_index.extend(ZamrelPointSpan::of_blocks(lines[l].block_t, lines[l].block_v));
      }
      ZamrelAxisMap x = x_map;
      x.upper = std::max(lines[0].t.back(), lines[1].t.back()) + 1;
      std::vector<ZamrelHitCandidate> indexed, plain, blocks_indexed, blocks_plain;
      for (int l = 0; l < 2; ++l) {
        const ZamrelPointSpan span{lines[l].t.data(), lines[l].v.data(), lines[l].t.size(), 1};
        const ZamrelPointSpan in_blocks = ZamrelPointSpan::of_blocks(lines[l].block_t, lines[l].block_v);
        // Later rounds show only part of the lines, as a zoomed graph does.
        const double from = round < 3 ? -kInf : 300, to = round < 3 ? kInf : 300 + 150 * round;
        plain.push_back({span, x, y_maps[l], nullptr, from, to});
        indexed.push_back({span, x, y_maps[l], &lines[l].index, from, to});
        blocks_plain.push_back({in_blocks, x, y_maps[l], nullptr, from, to});
        blocks_indexed.push_back({in_blocks, x, y_maps[l], &lines[l].block_index, from, to});
      }
      for (int click = 0; click < 40; ++click) {
        const double px = 40 + unit(rng) * 1140, py = 60 + unit(rng) * 600;
        for (double limit : {50.0, kInf}) {
          const auto expected = nearest_point_scan(plain, px, py, limit);
          hits += expected.has_value();
          ASSERT_TRUE(same(nearest_point(indexed, px, py, limit), expected))
              << "round " << round << " step " << step << " click " << px << "," << py;
          ASSERT_TRUE(same(nearest_point(blocks_indexed, px, py, limit), expected))
              << "in blocks: round " << round << " step " << step << " click " << px << "," << py;
          // A scan costs the whole line: a few clicks a step are enough for it.
          if (click < 8) {
            ASSERT_TRUE(same(nearest_point_scan(blocks_plain, px, py, limit), expected))
                << "in blocks, scanned: round " << round << " step " << step << " click " << px << "," << py;
          }
          ++checks;
        }
      }
    }
    EXPECT_EQ(checks, 8 * 40 * 2);
    for (const auto& line : lines) most_blocks = std::max(most_blocks, line.block_t.block_count());
    EXPECT_GT(hits, checks / 2);  // the comparison is about found points, not misses
  }
  EXPECT_GE(most_blocks, 3u);  // the runs met block ends inside the lines
}

// An index that keeps its blocks' boxes for the newest points only reads
// the older points box by box of the level above: a click anywhere, on old
// points, new ones or across where the kept boxes begin, finds the point the
// brute force over every point finds, while the lines grow and the kept
// boxes move on.
TEST(HitTest, AnIndexOfOnlyTheNewestBlocksFindsTheNearestPoint) {
  std::mt19937 rng(34);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const std::size_t kept : {std::size_t{0}, std::size_t{9000}, std::numeric_limits<std::size_t>::max()}) {
    struct Grown {
      std::vector<double> t, v;
      ZamrelBlockList<double> block_t, block_v;
      ZamrelPointIndex index;
    } lines[2];
    for (Grown& line : lines) line.index.keep_leaves(kept);
    const ZamrelAxisMap y_maps[2] = {{-4, 4, 640, 560, true, false}, {90, 130, 640, 560, true, true}};
    int hits = 0;
    for (int step = 0; step < 6; ++step) {
      for (int l = 0; l < 2; ++l) {
        const int add = 1 + static_cast<int>(unit(rng) * (step < 2 ? 3000 : 40000));
        for (int k = 0; k < add; ++k) {
          const double t = lines[l].t.empty() ? 0.0 : lines[l].t.back() + (unit(rng) < 0.05 ? 0.0 : 0.04);
          double v = std::round((l == 0 ? 0 : 110) + (l == 0 ? 1.0 : 5.0) * noise(rng));
          if (unit(rng) < 0.001) v = kNaN;
          lines[l].t.push_back(t);
          lines[l].v.push_back(v);
          lines[l].block_t.push_back(t);
          lines[l].block_v.push_back(v);
        }
        lines[l].index.extend(ZamrelPointSpan::of_blocks(lines[l].block_t, lines[l].block_v));
      }
      const double end = std::max(lines[0].t.back(), lines[1].t.back()) + 1;
      // The whole lines, then ever narrower views, the last ones on the oldest points.
      for (int view = 0; view < 4; ++view) {
        const double lower = view < 2 ? 0.0 : end * 0.05, upper = view == 0 ? end : view == 1 ? end / 2 : end * 0.06;
        const ZamrelAxisMap x{lower, upper, 60, 1100, false, false};
        std::vector<ZamrelHitCandidate> candidates;
        std::vector<BruteLine<ZamrelAxisMap>> brute;
        for (int l = 0; l < 2; ++l) {
          candidates.push_back({ZamrelPointSpan::of_blocks(lines[l].block_t, lines[l].block_v), x, y_maps[l],
                                &lines[l].index, 60, 1160});
          brute.push_back({&lines[l].t, &lines[l].v, x, y_maps[l], 60, 1160});
        }
        for (int click = 0; click < 8; ++click) {
          const double px = 40 + unit(rng) * 1140, py = 60 + unit(rng) * 600;
          for (double limit : {20.0, kInf}) {
            const auto want = brute_nearest_point(brute, px, py, limit);
            const auto got = nearest_point(candidates, px, py, limit);
            hits += want.has_value();
            ASSERT_EQ(got.has_value(), want.has_value()) << kept << " step " << step << " view " << view;
            if (!want) continue;
            EXPECT_EQ(got->candidate, want->line) << kept << " step " << step << " view " << view;
            EXPECT_EQ(got->index, want->index) << kept << " step " << step << " view " << view;
            EXPECT_EQ(got->distance, want->distance) << kept << " step " << step << " view " << view;
          }
        }
      }
    }
    EXPECT_GT(hits, 6 * 4 * 8);  // most clicks found a point
    // Several boxes of the level above were left without their blocks' boxes;
    // an index told to keep every box kept them all.
    for (const Grown& line : lines) {
      if (kept == std::numeric_limits<std::size_t>::max()) {
        EXPECT_EQ(line.index.levels()[0].first_kept(), 0u);
      } else {
        EXPECT_GE(line.index.levels()[0].first_kept(), 4 * ZamrelPointIndex::kFanout) << kept;
      }
    }
  }
}

// Points and clicks on a pixel grid, in no order: equal distances are
// everywhere, also between a box's nearest corner and the best point.
TEST(HitTest, IndexedSearchAnswersAsThePlainScanOnAGrid) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coordinate(0, 120);
  const ZamrelAxisMap x_map{0, 1000, 0, 1000, false, false};
  const ZamrelAxisMap y_map{0, 1000, 1000, 1000, true, false};
  std::vector<double> xs[3], ys[3];
  ZamrelPointIndex indexes[3], coarse[3];  // coarse: only the top level's blocks keep their boxes
  const int sizes[3] = {70, 5000, 20000};
  std::vector<ZamrelHitCandidate> indexed, plain, coarse_indexed;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < sizes[c]; ++k) {
      xs[c].push_back(coordinate(rng));
      ys[c].push_back(1000 - coordinate(rng));
    }
    const ZamrelPointSpan span{xs[c].data(), ys[c].data(), xs[c].size(), 1};
    indexes[c].extend(span);
    coarse[c].keep_leaves(0);
    coarse[c].extend(span);
    plain.push_back({span, x_map, y_map, nullptr});
    indexed.push_back({span, x_map, y_map, &indexes[c]});
    coarse_indexed.push_back({span, x_map, y_map, &coarse[c]});
  }
  for (int click = 0; click < 3000; ++click) {
    const double px = coordinate(rng), py = coordinate(rng);
    for (double limit : {50.0, kInf}) {
      const auto expected = nearest_point_scan(plain, px, py, limit);
      ASSERT_TRUE(same(nearest_point(indexed, px, py, limit), expected)) << px << "," << py;
      // Reading old points box by box costs more: a third of the clicks.
      if (click % 3 == 0) {
        ASSERT_TRUE(same(nearest_point(coarse_indexed, px, py, limit), expected)) << "coarse " << px << "," << py;
      }
    }
  }
}

}  // namespace
