#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// How long the calls handed to the UI thread waited between their post and
// the moment the event loop ran them: a count, the longest wait and a
// histogram. The UI thread records each wait as the call starts; any thread
// may read. A record is two counters and a compare, so it stays on always.
class ZamrelPostWaits {
 public:
  using Clock = std::chrono::steady_clock;
  // Upper bounds of the histogram's buckets, in milliseconds; the last
  // bucket holds every longer wait.
  static constexpr std::array<double, 10> kBucketBoundsMs = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
  static constexpr std::size_t kBuckets = kBucketBoundsMs.size() + 1;

  void record(Clock::duration wait);

  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }
  double max_seconds() const;
  // Waits that fell into bucket k: below kBucketBoundsMs[k] and not below the bound before it.
  std::uint64_t bucket(std::size_t k) const { return buckets_[k].load(std::memory_order_relaxed); }
  // One line: the count, the longest wait and the non-empty buckets.
  std::string summary() const;

 private:
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::int64_t> max_ns_{0};
  std::array<std::atomic<std::uint64_t>, kBuckets> buckets_{};
};
