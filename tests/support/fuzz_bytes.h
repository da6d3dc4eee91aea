#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Takes a fuzz input apart from the front; past its end every read gives
// zeros and empty texts, so a target never reads outside the input.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ == size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::string take(std::size_t count) {
    count = std::min(count, size_ - at_);
    std::string text(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return text;
  }
  std::string rest() { return take(size_ - at_); }
  // The next eight bytes as the bits of a double (zero-padded at the end).
  double number() {
    const std::string bits = take(sizeof(double));
    unsigned char raw[sizeof(double)] = {};
    std::memcpy(raw, bits.data(), bits.size());
    double value;
    std::memcpy(&value, raw, sizeof value);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};
