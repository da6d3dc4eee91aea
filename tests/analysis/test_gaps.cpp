// A board's gaps from the run's lost and found events, and where they lie
// between samples.
#include <gtest/gtest.h>

#include "analysis/zamrel_gaps.h"

namespace {

using Kind = ZamrelBoardEvent::Kind;

TEST(Gaps, PairEachLostWithTheFoundThatFollowsIt) {
  const std::vector<ZamrelBoardEvent> events = {
      {Kind::found, 0.5, "A1", "p"},  // a found without a gap: nothing to close
      {Kind::lost, 1.0, "A1", "p"},  {Kind::lost, 1.5, "B2", "q"},
      {Kind::lost, 1.7, "A1", "p"},  // lost again while lost: the gap stays as it began
      {Kind::found, 2.0, "A1", "r"}, {Kind::lost, 3.0, "A1", "r"},
  };
  const std::vector<ZamrelGap> a = gaps_of(events, "A1");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].lost, 1.0);
  EXPECT_EQ(a[0].found, 2.0);
  EXPECT_EQ(a[1].lost, 3.0);
  EXPECT_FALSE(a[1].found);
  const std::vector<ZamrelGap> b = gaps_of(events, "B2");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].lost, 1.5);
  EXPECT_TRUE(gaps_of(events, "C3").empty());

  EXPECT_EQ(since_last_gap(a), 3.0) << "nothing of the board comes after an open gap";
  EXPECT_EQ(since_last_gap({{1.0, 2.0}}), 2.0);
  EXPECT_FALSE(since_last_gap({}));
}

TEST(Gaps, LieBetweenTheSamplesAtTheirEnds) {
  const std::vector<ZamrelGap> gaps = {{1.0, 2.0}, {5.0, std::nullopt}};
  struct Case {
    double t0, t1;
    bool between;
  };
  const Case cases[] = {
      {0.5, 0.9, false}, {0.9, 2.1, true}, {1.0, 2.0, true},  // samples at the gap's very ends
      {2.0, 2.5, false}, {2.5, 5.0, false}, {4.0, 5.5, true},  // past the start of the open gap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gap_between(gaps, c.t0, c.t1), c.between) << c.t0 << " to " << c.t1;
  }
  EXPECT_FALSE(gap_between({}, 0, 10));
}

}  // namespace
