#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/window_fixture.h"

namespace {

using PostWaits = WindowTest;

// A call posted from another thread while the UI thread is busy waits as
// long as the UI thread stays busy; the record says so, and a call posted to
// an idle loop barely waits.
TEST_F(PostWaits, RecordTheTimeFromPostToRunOfEveryCall) {
  make_app();
  run_events_for(200);
  const std::uint64_t before = app->post_waits.count();
  const double longest_before = app->post_waits.max_seconds();
  ASSERT_LT(longest_before, 0.15);

  int ran = 0;
  std::thread([&] { app->post([&] { ++ran; }); }).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the UI thread is busy
  ASSERT_TRUE(wait_until([&] { return ran == 1; }, 10000));
  EXPECT_EQ(app->post_waits.count(), before + 1);
  EXPECT_GE(app->post_waits.max_seconds(), 0.25);
  EXPECT_LT(app->post_waits.max_seconds(), 10.0);
  EXPECT_EQ(
      app->post_waits.bucket(7) + app->post_waits.bucket(8) + app->post_waits.bucket(9) + app->post_waits.bucket(10),
      1u)
      << app->post_waits.summary();
  EXPECT_NE(app->post_waits.summary().find("longest wait"), std::string::npos);

  const double longest = app->post_waits.max_seconds();
  std::thread([&] { app->post([&] { ++ran; }); }).join();
  ASSERT_TRUE(wait_until([&] { return ran == 2; }, 10000));
  EXPECT_EQ(app->post_waits.count(), before + 2);
  EXPECT_EQ(app->post_waits.max_seconds(), longest);
}

}  // namespace
