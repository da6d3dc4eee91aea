#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// A button press averages the latest samples of each sensor: this many at
// most, and at least kMinCaptureSamples of each.
constexpr std::size_t kCaptureSamples = 10;
constexpr std::size_t kMinCaptureSamples = 3;

// The last `count` values of a list with size() and [] (all of them when
// there are fewer). Meant for the short hold of the manager's lock: it only
// copies.
template <typename List>
std::vector<double> last_values(const List& values, std::size_t count) {
  const std::size_t n = std::min(count, values.size());
  std::vector<double> out;
  out.reserve(n);
  for (std::size_t k = values.size() - n; k < values.size(); ++k) out.push_back(values[k]);
  return out;
}

// The arithmetic mean; 0 for no values: the sum over the count, kept between
// the smallest and the largest value. Finite values have a finite mean,
// however large they are; a non-finite value makes it non-finite.
double mean_of(const std::vector<double>& values);
