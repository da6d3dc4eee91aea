/*
 * Sorts each wait into a histogram bucket and keeps the count and the maximum in relaxed atomics,
 * so a reader on another thread may see one record's updates only in part.
 */
#include "app/zamrel_post_waits.h"

#include <algorithm>
#include <cstdio>

void ZamrelPostWaits::record(Clock::duration wait) {
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
  const double ms = static_cast<double>(ns) / 1e6;
  // Finds the first bound greater than the wait, so a wait equal to a bound goes into the next
  // bucket: 5 ms gives k = 3, under 10 ms. From 1000 ms on no bound is greater, and k is 10, the
  // last bucket.
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(kBucketBoundsMs.begin(), kBucketBoundsMs.end(), ms) -
                                                 kBucketBoundsMs.begin());
  // Only the UI thread writes, so plain loads and stores suffice.
  buckets_[k].store(buckets_[k].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (ns > max_ns_.load(std::memory_order_relaxed)) max_ns_.store(ns, std::memory_order_relaxed);
}

double ZamrelPostWaits::max_seconds() const {
  return static_cast<double>(max_ns_.load(std::memory_order_relaxed)) / 1e9;
}

std::string ZamrelPostWaits::summary() const {
  char head[96];
  std::snprintf(head, sizeof head, "%llu posted calls, longest wait %.1f ms;", static_cast<unsigned long long>(count()),
                max_seconds() * 1e3);
  std::string text = head;
  for (std::size_t k = 0; k < kBuckets; ++k) {
    if (bucket(k) == 0) continue;
    char part[64];
    if (k < kBucketBoundsMs.size()) {
      // Names the upper bound only; the bucket starts at the bound before it.
      std::snprintf(part, sizeof part, " under %g ms: %llu", kBucketBoundsMs[k],
                    static_cast<unsigned long long>(bucket(k)));
    } else {
      std::snprintf(part, sizeof part, " %g ms or more: %llu", kBucketBoundsMs.back(),
                    static_cast<unsigned long long>(bucket(k)));
    }
    text += part;
  }
  return text;
}
