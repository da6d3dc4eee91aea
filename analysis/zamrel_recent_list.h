#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A growing list of which only the newest values need stay: values are
// indexed from the start of the list as ever, but those below first_kept()
// are gone, their memory given back a block at a time. Letting go of a block
// costs one free, never a pass over the values, so a long history can shed
// its old detail in the middle of a live run without a stall.
//
// The values of one block lie side by side: &list[i] + n is value i + n for
// every i + n below block_end(i) and size().
template <typename T>
class ZamrelRecentList {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 12;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The first value still kept; the list holds first_kept() .. size() - 1.
  std::size_t first_kept() const { return first_; }
  bool holds(std::size_t i) const { return i >= first_ && i < size_; }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlockSize][i % kBlockSize]; }
  static constexpr std::size_t block_end(std::size_t i) { return (i / kBlockSize + 1) * kBlockSize; }

  void push_back(const T& value) {
    if (size_ / kBlockSize >= blocks_.size()) blocks_.resize(size_ / kBlockSize + 1);
    std::unique_ptr<T[]>& block = blocks_[size_ / kBlockSize];
    if (!block) block.reset(new T[kBlockSize]);
    block[size_ % kBlockSize] = value;
    ++size_;
  }
  // Replaces value i, which the list holds.
  void set(std::size_t i, const T& value) { blocks_[i / kBlockSize][i % kBlockSize] = value; }

  // Lets go of every block wholly below `index` (at most size()); what is
  // left of a block that `index` falls inside stays.
  void release_before(std::size_t index) {
    if (index > size_) index = size_;
    for (std::size_t b = first_ / kBlockSize; b < index / kBlockSize; ++b) blocks_[b].reset();
    if (index / kBlockSize * kBlockSize > first_) first_ = index / kBlockSize * kBlockSize;
  }
  // Lets go of everything and goes on at `index` (at least size()), as if
  // the values below it had been appended and let go.
  void skip_to(std::size_t index) {
    for (std::unique_ptr<T[]>& block : blocks_) block.reset();
    first_ = size_ = index;
  }
  void clear() {
    blocks_.clear();
    first_ = size_ = 0;
  }

 private:
  // Absolute: block b holds values b · kBlockSize ..; null once let go.
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};
