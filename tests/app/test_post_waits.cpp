#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/zamrel_post_waits.h"
#include "support/driver/run_driver.h"
#include "support/window_fixture.h"

namespace {

using PostWaits = WindowTest;

// A call posted from another thread while the UI thread is busy waits as
// long as the UI thread stays busy, and the record says so: every call is
// counted once, in one bucket, and no wait is recorded as longer than the
// test saw it from outside.
TEST_F(PostWaits, RecordTheTimeFromPostToRunOfEveryCall) {
  make_app();
  const ZamrelPostWaits& waits = ZamrelRunDriver(*win).post_waits();
  run_events_for(200);
  using Clock = std::chrono::steady_clock;
  auto buckets = [&] {
    std::vector<std::uint64_t> counts;
    for (std::size_t k = 0; k < ZamrelPostWaits::kBuckets; ++k) counts.push_back(waits.bucket(k));
    return counts;
  };
  auto grown = [](const std::vector<std::uint64_t>& before, const std::vector<std::uint64_t>& after, std::size_t from) {
    std::uint64_t sum = 0;
    for (std::size_t k = from; k < before.size(); ++k) sum += after[k] - before[k];
    return sum;
  };
  const std::uint64_t before = waits.count();
  const double longest_before = waits.max_seconds();
  const std::vector<std::uint64_t> buckets_before = buckets();

  int ran = 0;
  Clock::time_point ran_at;
  const Clock::time_point posting = Clock::now();
  std::thread([&] {
    win->link_post([&] {
      ++ran;
      ran_at = Clock::now();
    });
  }).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the UI thread is busy
  ASSERT_TRUE(wait_until([&] { return ran == 1; }, 10000));
  EXPECT_EQ(waits.count(), before + 1);
  EXPECT_GE(waits.max_seconds(), 0.25);
  EXPECT_LE(waits.max_seconds(), std::max(longest_before, std::chrono::duration<double>(ran_at - posting).count()));
  // At least 250 ms: in the bucket of 200 to 500 ms or above.
  const std::vector<std::uint64_t> buckets_busy = buckets();
  EXPECT_EQ(grown(buckets_before, buckets_busy, 0), 1u) << waits.summary();
  EXPECT_EQ(grown(buckets_before, buckets_busy, 8), 1u) << waits.summary();
  EXPECT_NE(waits.summary().find("longest wait"), std::string::npos);

  // A later, shorter wait leaves the longest as it was; a longer one, which a
  // loaded machine may give, replaces it and is no longer than the test saw.
  const double longest = waits.max_seconds();
  const Clock::time_point posting_again = Clock::now();
  std::thread([&] {
    win->link_post([&] {
      ++ran;
      ran_at = Clock::now();
    });
  }).join();
  ASSERT_TRUE(wait_until([&] { return ran == 2; }, 10000));
  EXPECT_EQ(waits.count(), before + 2);
  EXPECT_EQ(grown(buckets_busy, buckets(), 0), 1u) << waits.summary();
  EXPECT_GE(waits.max_seconds(), longest);
  EXPECT_LE(waits.max_seconds(), std::max(longest, std::chrono::duration<double>(ran_at - posting_again).count()));
}

}  // namespace
