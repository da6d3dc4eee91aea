#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// A map that iterates in insertion order. Storing under a key that is
// present replaces the value and keeps the key's first place. Meant for the
// handful of boards and sensors of one scan, so lookups are linear.
template <typename K, typename V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;

  V& set(const K& key, V value) {
    if (V* existing = find(key)) {
      *existing = std::move(value);
      return *existing;
    }
    entries_.emplace_back(key, std::move(value));
    return entries_.back().second;
  }
  V* find(const K& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == key; });
    return it == entries_.end() ? nullptr : &it->second;
  }
  const V* find(const K& key) const { return const_cast<OrderedMap*>(this)->find(key); }
  void clear() { entries_.clear(); }
  // Removes every entry for which `drop(key, value)` holds; the others keep their order.
  template <typename Pred>
  void erase_if(Pred drop) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const value_type& e) { return drop(e.first, e.second); }),
                   entries_.end());
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<value_type> entries_;
};
