#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/zamrel_view_span.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const double kNotANumber = std::nan("");

TEST(ZoomSpan, KeepsTheAnchorInPlace) {
  struct Case {
    ZamrelSpan span;
    double anchor, factor;
    ZamrelSpan want;
  };
  const Case cases[] = {
      {{0, 10}, 5, 0.5, {2.5, 7.5}},      // around the middle
      {{0, 10}, 0, 0.5, {0, 5}},          // the left edge stays
      {{0, 10}, 10, 0.5, {5, 10}},        // the right edge stays
      {{0, 10}, 2, 2.0, {-2, 18}},        // out, off centre
      {{0, 10}, 20, 0.5, {10, 15}},       // an anchor beyond the span
      {{-4, -2}, -3, 1.0, {-4, -2}},      // a factor of one changes nothing
      {{100, 110}, 104, 0.8, {100.8, 108.8}},
  };
  for (const Case& c : cases) {
    const ZamrelSpan got = zoom_span(c.span, c.anchor, c.factor);
    EXPECT_NEAR(got.lower, c.want.lower, 1e-12) << c.anchor << " " << c.factor;
    EXPECT_NEAR(got.upper, c.want.upper, 1e-12) << c.anchor << " " << c.factor;
  }
}

TEST(ZoomSpan, StopsWhereTheAxisCouldNoLongerTellItsTicksApart) {
  // A day into a run, in seconds: a billionth of it is the narrowest view.
  ZamrelSpan span{86400, 86410};
  for (int k = 0; k < 500; ++k) span = zoom_span(span, 86405, wheel_zoom_factor(1));
  EXPECT_NEAR(span.width(), 86410 * 1e-9, 86410 * 1e-11);
  EXPECT_LE(span.lower, 86405);
  EXPECT_GE(span.upper, 86405);
  // Narrower still, it is left alone rather than widened by a zoom in.
  const ZamrelSpan tiny{1.0, 1.0 + 1e-15};
  EXPECT_EQ(zoom_span(tiny, 1.0, 0.5), tiny);
  // And widened as asked.
  EXPECT_GT(zoom_span(span, 86405, 1.25).width(), span.width());
}

TEST(ZoomSpan, LeavesWhatItCannotScaleAsItIs) {
  const ZamrelSpan good{0, 1};
  const ZamrelSpan cases[] = {{0, 0}, {1, 0}, {kNotANumber, 1}, {0, kInfinity}};
  for (const ZamrelSpan& span : cases) {
    const ZamrelSpan got = zoom_span(span, 0.5, 0.5);
    EXPECT_TRUE(got == span || (std::isnan(got.lower) && std::isnan(span.lower)));
  }
  for (double anchor : {kNotANumber, kInfinity}) EXPECT_EQ(zoom_span(good, anchor, 0.5), good);
  for (double factor : {0.0, -1.0, kNotANumber, kInfinity}) EXPECT_EQ(zoom_span(good, 0.5, factor), good);
  // A factor that overflows the width.
  EXPECT_EQ(zoom_span({-1e300, 1e300}, 0, 1e10), (ZamrelSpan{-1e300, 1e300}));
}

TEST(WheelZoomFactor, NotchesAwayNarrowTowardsWiden) {
  EXPECT_DOUBLE_EQ(wheel_zoom_factor(1), 0.8);
  EXPECT_DOUBLE_EQ(wheel_zoom_factor(2), 0.64);
  EXPECT_DOUBLE_EQ(wheel_zoom_factor(-1), 1.25);
  EXPECT_DOUBLE_EQ(wheel_zoom_factor(0), 1.0);
  // A notch in and a notch out, in halves, come back to where they began.
  EXPECT_NEAR(wheel_zoom_factor(0.5) * wheel_zoom_factor(0.5) * wheel_zoom_factor(-1), 1.0, 1e-15);
  EXPECT_EQ(wheel_zoom_factor(kNotANumber), 1.0);
}

TEST(RollSpan, FollowsTheRunOnlyFromItsRightEdge) {
  struct Case {
    const char* what;
    ZamrelSpan view;
    double was, now;
    ZamrelSpan want;
  };
  const Case cases[] = {
      {"right edge at the newest sample", {40, 50}, 50, 53, {43, 53}},
      {"right edge beyond it", {45, 55}, 50, 52, {47, 57}},
      {"panned into the past", {30, 40}, 50, 60, {30, 40}},
      {"just short of the newest", {40, 49.99}, 50, 60, {40, 49.99}},
      {"short of it by rounding only", {40, 50 - 1e-12}, 50, 51, {41, 51 - 1e-12}},
      {"nothing new", {40, 50}, 50, 50, {40, 50}},
      {"history started over", {40, 50}, 50, 2, {40, 50}},
      {"no newest time", {40, 50}, 50, kNotANumber, {40, 50}},
  };
  for (const Case& c : cases) EXPECT_EQ(roll_span(c.view, c.was, c.now), c.want) << c.what;
}

}  // namespace
