#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

// A growing list of plain values kept in fixed blocks of kBlockSize. A block,
// once allocated, never moves and is never copied while it is in use:
// appending writes into the last block or starts a new one, so its cost does
// not grow with the list, and a full block is sealed.
//
// A copy shares the blocks instead of copying them (a few hundred pointers
// for a history of millions of samples). Each list reads only its first
// size() values, which nobody writes again, so a copy taken under a lock can
// be read without it while the original goes on appending. The one list
// that may write the slot after the end of a shared last block is the one
// that claims it first; any other copies that block's values before it
// appends, so copies never see each other's appends.
//
// A full block may also be one the list does not own: values that lie
// elsewhere, read-only, for as long as its keeper lives (a map of the file
// they were written to). Such a block is never written: set() copies it.
//
// Writing a block's pages the first time costs page faults, up to a
// millisecond on a busy machine. A list can be handed a spare block made
// ready elsewhere (make_spare, off any lock), which its next block starts
// from; a copy never shares the spare.
template <typename T>
class ZamrelBlockList {
  struct Block;

 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

  // A block with its pages already written, for give_spare.
  class Spare {
   public:
    Spare() = default;

   private:
    friend class ZamrelBlockList;
    explicit Spare(std::shared_ptr<Block> block) : block_(std::move(block)) {}
    std::shared_ptr<Block> block_;
  };

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const ZamrelBlockList* list, std::size_t index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() { ++index_; return *this; }
    const_iterator operator++(int) { const_iterator old = *this; ++index_; return old; }
    const_iterator& operator--() { --index_; return *this; }
    const_iterator operator--(int) { const_iterator old = *this; --index_; return old; }
    const_iterator& operator+=(difference_type n) { index_ += static_cast<std::size_t>(n); return *this; }
    const_iterator& operator-=(difference_type n) { index_ -= static_cast<std::size_t>(n); return *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.index_ != b.index_; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.index_ < b.index_; }
    friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.index_ > b.index_; }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.index_ <= b.index_; }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.index_ >= b.index_; }
    std::size_t index() const { return index_; }

   private:
    const ZamrelBlockList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = std::size_t;

  ZamrelBlockList() = default;
  ZamrelBlockList(std::initializer_list<T> values) {
    for (const T& v : values) push_back(v);
  }
  // Copies the values: from a vector that a caller built, for instance.
  ZamrelBlockList(const std::vector<T>& values) { append(values.begin(), values.end()); }  // NOLINT: implicit on purpose
  template <typename Iterator>
  ZamrelBlockList(Iterator first, Iterator last) {
    append(first, last);
  }
  ZamrelBlockList(const ZamrelBlockList& other) : blocks_(other.blocks_), size_(other.size_) {}
  ZamrelBlockList& operator=(const ZamrelBlockList& other) {
    blocks_ = other.blocks_;
    size_ = other.size_;
    return *this;
  }
  ZamrelBlockList(ZamrelBlockList&& other) noexcept
      : blocks_(std::move(other.blocks_)), size_(other.size_), spare_(std::move(other.spare_)) {
    other.size_ = 0;
  }
  ZamrelBlockList& operator=(ZamrelBlockList&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    size_ = other.size_;
    spare_ = std::move(other.spare_);
    other.blocks_.clear();
    other.size_ = 0;
    return *this;
  }

  static Spare make_spare() {
    std::shared_ptr<Block> block = new_block();
    std::fill(static_cast<Owned&>(*block).items, static_cast<Owned&>(*block).items + kBlockSize, T{});
    return Spare(std::move(block));
  }
  bool wants_spare() const { return !spare_; }
  // Keeps the spare for the next block; a list that has one keeps its own.
  void give_spare(Spare&& spare) {
    if (!spare_) spare_ = std::move(spare.block_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlockSize]->data[i % kBlockSize]; }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  // The blocks in use: full ones, then the last one, which may be partly filled.
  std::size_t block_count() const { return blocks_.size(); }
  const T* block(std::size_t b) const { return blocks_[b]->data; }
  // Whether block b lies where a keeper holds it rather than in the list's own memory.
  bool block_kept(std::size_t b) const { return static_cast<bool>(blocks_[b]->keeper); }
  // Puts a full block of kBlockSize values that `keeper` holds at `items`
  // after the last one; the list's size must be a multiple of kBlockSize.
  void append_kept(const T* items, std::shared_ptr<const void> keeper) {
    blocks_.push_back(kept_block(items, std::move(keeper)));
    size_ += kBlockSize;
  }
  // Reads full block b from `items`, which must hold the same values, from
  // now on; copies keep the block they had.
  void keep_elsewhere(std::size_t b, const T* items, std::shared_ptr<const void> keeper) {
    blocks_[b] = kept_block(items, std::move(keeper));
  }
  // The values of one block lie side by side: &list[i] + n is value i + n
  // for every i + n below block_end(i) and size().
  static constexpr std::size_t block_end(std::size_t i) { return (i / kBlockSize + 1) * kBlockSize; }

  // Calls f(value) for values first .. last - 1, a block at a time, so that
  // each value costs one read where operator[] walks the block table.
  template <typename F>
  void for_each(std::size_t first, std::size_t last, F&& f) const {
    while (first < last) {
      const std::size_t end = std::min(last, block_end(first));
      for (const T *v = &(*this)[first], *stop = v + (end - first); v != stop; ++v) f(*v);
      first = end;
    }
  }
  // The first index in [first, last) whose value `pred` refuses, or last.
  template <typename Pred>
  std::size_t find_if_not(std::size_t first, std::size_t last, Pred&& pred) const {
    while (first < last) {
      const std::size_t end = std::min(last, block_end(first));
      const T* v = &(*this)[first];
      for (; first < end; ++first, ++v) {
        if (!pred(*v)) return first;
      }
    }
    return last;
  }

  void push_back(const T& value) {
    const std::size_t slot = size_ % kBlockSize;
    if (slot == 0) {
      blocks_.push_back(spare_ ? std::move(spare_) : new_block());
      spare_.reset();
      blocks_.back()->claimed.store(1, std::memory_order_relaxed);
    } else {
      std::size_t expected = slot;
      if (!blocks_.back()->claimed.compare_exchange_strong(expected, slot + 1, std::memory_order_relaxed)) {
        unshare_last(slot);
      }
    }
    static_cast<Owned&>(*blocks_.back()).items[slot] = value;
    ++size_;
  }
  template <typename Iterator>
  void append(Iterator first, Iterator last) {
    for (; first != last; ++first) push_back(*first);
  }
  // Replaces value i. Where a copy shares its block, the block is copied
  // first, so that copies keep reading what they had.
  void set(std::size_t i, const T& value) {
    std::shared_ptr<Block>& b = blocks_[i / kBlockSize];
    if (b.use_count() > 1 || b->keeper) {
      const std::size_t count = std::min(kBlockSize, size_ - (i / kBlockSize) * kBlockSize);
      b = copy_of(*b, count);
    }
    static_cast<Owned&>(*b).items[i % kBlockSize] = value;
  }
  // A contiguous copy, for callers that need one.
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }
  // Drops the references to the blocks; copies keep theirs.
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  struct Block {
    std::atomic<std::size_t> claimed{0};  // slots written by whichever list wrote them first
    const T* data = nullptr;              // the values, wherever they lie
    std::shared_ptr<const void> keeper;   // what holds them, when not this block
  };
  struct Owned : Block {
    Owned() { this->data = items; }
    T items[kBlockSize];
  };
  // The values are left unset: a block is filled by appending, and pages
  // never written are never touched.
  static std::shared_ptr<Block> new_block() { return std::shared_ptr<Block>(new Owned); }
  static std::shared_ptr<Block> kept_block(const T* items, std::shared_ptr<const void> keeper) {
    auto block = std::make_shared<Block>();
    block->data = items;
    block->keeper = std::move(keeper);
    block->claimed.store(kBlockSize, std::memory_order_relaxed);
    return block;
  }
  static std::shared_ptr<Block> copy_of(const Block& from, std::size_t count) {
    std::shared_ptr<Block> to = new_block();
    for (std::size_t k = 0; k < count; ++k) static_cast<Owned&>(*to).items[k] = from.data[k];
    to->claimed.store(count, std::memory_order_relaxed);
    return to;
  }
  void unshare_last(std::size_t count) {
    blocks_.back() = copy_of(*blocks_.back(), count);
    blocks_.back()->claimed.store(count + 1, std::memory_order_relaxed);
  }

  std::vector<std::shared_ptr<Block>> blocks_;
  std::size_t size_ = 0;
  std::shared_ptr<Block> spare_;  // the next block, if one was handed over
};

template <typename T, typename List>
bool equal_values(const ZamrelBlockList<T>& a, const List& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <typename T>
bool operator==(const ZamrelBlockList<T>& a, const ZamrelBlockList<T>& b) { return equal_values(a, b); }
template <typename T>
bool operator!=(const ZamrelBlockList<T>& a, const ZamrelBlockList<T>& b) { return !equal_values(a, b); }
template <typename T>
bool operator==(const ZamrelBlockList<T>& a, const std::vector<T>& b) { return equal_values(a, b); }
template <typename T>
bool operator==(const std::vector<T>& a, const ZamrelBlockList<T>& b) { return equal_values(b, a); }
template <typename T>
bool operator!=(const ZamrelBlockList<T>& a, const std::vector<T>& b) { return !equal_values(a, b); }
template <typename T>
bool operator!=(const std::vector<T>& a, const ZamrelBlockList<T>& b) { return !equal_values(b, a); }
