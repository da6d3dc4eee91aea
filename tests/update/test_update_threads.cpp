// The update check runs on threads of its own: the silent check three seconds
// after start-up and any manual check, which may ask at the same moment.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/poll_until.h"
#include "support/update_feed_server.h"
#include "update/version.h"
#include "update/zamrel_update_feed.h"

namespace {

// Six threads share three feeds, two threads to a feed, so verdicts of different kinds are formed
// side by side, and a result that leaked from one check into another would show as a wrong kind or
// text.
TEST(UpdateCheckThreads, ChecksAskingAtOnceEachGetTheirOwnVerdict) {
  UpdateFeedServer server;
  server.put("/newer/feed.json", R"({"latest": "1.2.0", "releases": {"1.2.0": {"download_url": )"
                                 R"("https://updates.example/zamrel-1.2.0.zip", "release_notes": "Faster scan"}}})");
  server.put("/same/feed.json", R"({"latest": "1.0.1"})");
  const std::vector<UpdateSource> sources = {
      {server.url("/newer/feed.json"), server.ca_file(), 20},
      {server.url("/same/feed.json"), server.ca_file(), 20},
      {UpdateFeedServer::refused_url(), server.ca_file(), 20},
  };

  constexpr int kThreads = 6;
  // Sized before the first thread starts: the threads write to different elements, so the vector
  // needs no lock as long as it does not grow.
  std::vector<UpdateVerdict> verdicts(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it while the thread runs; what is captured by
    // reference outlives the join.
    threads.emplace_back([&, t] { verdicts[t] = check_update_feed(sources[t % sources.size()], APP_VERSION); });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    const UpdateVerdict& v = verdicts[t];
    switch (t % sources.size()) {
      case 0:
        EXPECT_EQ(v.kind, UpdateVerdict::Kind::newer) << t << " " << v.description;
        EXPECT_EQ(v.version, "1.2.0");
        EXPECT_EQ(v.download_url, "https://updates.example/zamrel-1.2.0.zip");
        EXPECT_EQ(v.release_notes, "Faster scan");
        break;
      case 1:
        EXPECT_EQ(v.kind, UpdateVerdict::Kind::up_to_date) << t << " " << v.description;
        break;
      default:
        EXPECT_EQ(v.kind, UpdateVerdict::Kind::connection_failed) << t << " " << v.description;
    }
  }
  // Threads 0, 1, 3 and 4 reach the server; 2 and 5 ask the refused address and add no request.
  EXPECT_EQ(server.request_count(), 4);
}

// A cancel from another thread ends the exchange as cancelled, whether it
// comes before the request goes out or while the answer trickles in (the
// dribble alone would run to the 20 s bound and end as a failure).
TEST(UpdateCheckThreads, ACancelFromAnotherThreadEndsTheExchange) {
  UpdateFeedServer server;
  for (const bool before_the_request : {true, false}) {
    SCOPED_TRACE(before_the_request ? "before the request" : "while the answer arrives");
    const int requests_before = server.request_count();
    const UpdateSource source{server.url("/cancel/dribble"), server.ca_file(), 20, 20};
    std::atomic<bool> cancel{before_the_request};
    UpdateVerdict found;
    std::thread check([&] { found = check_update_feed(source, APP_VERSION, &cancel); });
    if (!before_the_request) {
      EXPECT_TRUE(poll_until([&] { return server.request_count() > requests_before; }, 20));
      cancel = true;
    }
    check.join();
    EXPECT_EQ(found.kind, UpdateVerdict::Kind::cancelled) << found.description;
  }
}

}  // namespace
