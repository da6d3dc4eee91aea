#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "sensors/zamrel_block_list.h"

namespace {

using List = ZamrelBlockList<double>;
constexpr std::size_t kBlock = List::kBlockSize;

List counting(std::size_t n) {
  List list;
  for (std::size_t k = 0; k < n; ++k) list.push_back(static_cast<double>(k));
  return list;
}

bool counts_up(const List& list, std::size_t n) {
  if (list.size() != n) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (list[k] != static_cast<double>(k)) return false;
  }
  return true;
}

// Appending never moves what is stored: every block keeps its address while
// the list grows past many of them, and the values read back in order.
TEST(BlockList, BlocksStayWhereTheyAreAsTheListGrows) {
  List list;
  std::vector<const double*> seen;
  for (std::size_t k = 0; k < 5 * kBlock + 7; ++k) {
    list.push_back(static_cast<double>(k));
    if (list.block_count() > seen.size()) seen.push_back(list.block(list.block_count() - 1));
  }
  ASSERT_EQ(list.block_count(), 6u);
  for (std::size_t b = 0; b < seen.size(); ++b) EXPECT_EQ(list.block(b), seen[b]) << "block " << b;
  EXPECT_TRUE(counts_up(list, 5 * kBlock + 7));
  EXPECT_EQ(list.back(), static_cast<double>(5 * kBlock + 6));
  EXPECT_EQ(std::vector<double>(list.end() - 3, list.end()),
            (std::vector<double>{5 * kBlock + 4.0, 5 * kBlock + 5.0, 5 * kBlock + 6.0}));
}

// The block-at-a-time walks see the same values as operator[], over ranges
// inside a block, across one or several block ends, and empty ones.
TEST(BlockList, WalksByBlockReadWhatIndexingReads) {
  const List list = counting(3 * kBlock + 5);
  struct Range {
    std::size_t first, last;
  };
  for (const Range r : {Range{0, 0}, Range{3, 60}, Range{kBlock - 2, kBlock + 3}, Range{5, 3 * kBlock + 5},
                        Range{2 * kBlock, 2 * kBlock + 1}, Range{3 * kBlock + 4, 3 * kBlock + 5}}) {
    std::vector<double> seen;
    list.for_each(r.first, r.last, [&](double v) { seen.push_back(v); });
    EXPECT_EQ(seen, std::vector<double>(list.begin() + static_cast<std::ptrdiff_t>(r.first),
                                        list.begin() + static_cast<std::ptrdiff_t>(r.last)))
        << r.first << ".." << r.last;
  }
  // The value k sits at index k: the first refused is the first at or past
  // the limit, wherever it lies, or the range's end.
  const auto below = [](double limit) { return [limit](double v) { return v < limit; }; };
  EXPECT_EQ(list.find_if_not(0, list.size(), below(kBlock + 1.0)), kBlock + 1);
  EXPECT_EQ(list.find_if_not(kBlock - 1, kBlock, below(1e12)), kBlock);
  EXPECT_EQ(list.find_if_not(10, 3 * kBlock + 5, below(0.0)), 10u);
  EXPECT_EQ(list.find_if_not(kBlock - 3, 2 * kBlock + 7, below(2.0 * kBlock + 2)), 2 * kBlock + 2);
  EXPECT_EQ(list.find_if_not(7, 7, below(0.0)), 7u);
}

// A copy shares the blocks, and each side goes on as if it were alone: the
// original appending, the copy appending into the same last block, either
// replacing a value or clearing, never changes what the other reads.
TEST(BlockList, CopiesShareBlocksButNeverSeeEachOthersChanges) {
  struct Case {
    const char* name;
    std::size_t size;  // where the list stands when it is copied
  };
  for (const Case& c : {Case{"empty", 0}, Case{"inside the first block", 10}, Case{"at a block's end", kBlock},
                        Case{"inside a later block", 2 * kBlock + 3}}) {
    SCOPED_TRACE(c.name);
    List original = counting(c.size);
    List copy = original;
    if (c.size > 0) EXPECT_EQ(copy.block(0), original.block(0));  // shared, not copied

    for (std::size_t k = 0; k < 5; ++k) original.push_back(static_cast<double>(c.size + k));
    EXPECT_TRUE(counts_up(copy, c.size));
    copy.push_back(-1.0);  // the slot the original already wrote
    copy.push_back(-2.0);
    EXPECT_TRUE(counts_up(original, c.size + 5));
    ASSERT_EQ(copy.size(), c.size + 2);
    EXPECT_EQ(copy[c.size], -1.0);
    EXPECT_EQ(copy[c.size + 1], -2.0);
    original.push_back(static_cast<double>(c.size + 5));
    EXPECT_TRUE(counts_up(original, c.size + 6));

    List second = original;
    second.set(0, 99.0);
    EXPECT_EQ(second[0], 99.0);
    EXPECT_TRUE(counts_up(original, c.size + 6));
    original.clear();
    EXPECT_TRUE(original.empty());
    EXPECT_EQ(second.size(), c.size + 6);
    EXPECT_EQ(second[c.size + 5], static_cast<double>(c.size + 5));
  }
}

// A spare block, made ready apart, is where the next block starts; a copy
// never shares it, so a copy and the original that both start a new block
// each keep their own values.
TEST(BlockList, ASpareStartsTheNextBlockAndStaysWithItsList) {
  for (std::size_t size : {std::size_t{0}, std::size_t{5}, kBlock}) {
    SCOPED_TRACE(size);
    List original = counting(size);
    EXPECT_TRUE(original.wants_spare());
    original.give_spare(List::make_spare());
    EXPECT_FALSE(original.wants_spare());
    List copy = original;
    EXPECT_TRUE(copy.wants_spare());
    copy.push_back(-1.0);
    for (std::size_t k = size; k < size + kBlock + 3; ++k) original.push_back(static_cast<double>(k));
    EXPECT_TRUE(counts_up(original, size + kBlock + 3));
    EXPECT_TRUE(original.wants_spare());  // taken by the block it started
    ASSERT_EQ(copy.size(), size + 1);
    EXPECT_EQ(copy[size], -1.0);
    EXPECT_TRUE(counts_up(List(copy.begin(), copy.end() - 1), size));
  }
}

// The views' use: a copy taken under the lock is read without it while the
// data thread goes on appending to the original under the lock. Under
// ThreadSanitizer this shows that no value a copy reads is written again.
TEST(BlockList, ACopyTakenUnderTheLockIsReadWithoutItWhileTheOriginalGrows) {
  std::mutex lock;
  List original;
  std::atomic<bool> done{false};
  constexpr std::size_t kTotal = 3 * kBlock + 100;
  std::thread writer([&] {
    for (std::size_t k = 0; k < kTotal; ++k) {
      std::lock_guard<std::mutex> guard(lock);
      original.push_back(static_cast<double>(k));
    }
    done = true;
  });
  std::size_t checks = 0;
  bool all_good = true;
  while (!done || checks == 0) {
    List copy;
    {
      std::lock_guard<std::mutex> guard(lock);
      copy = original;
    }
    all_good &= counts_up(copy, copy.size());
    ++checks;
  }
  writer.join();
  EXPECT_TRUE(all_good);
  EXPECT_TRUE(counts_up(original, kTotal));
}

}  // namespace
