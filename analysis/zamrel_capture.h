#pragma once

#include <cstddef>
#include <vector>

// A button press averages the latest samples of each sensor: this many at
// most, and at least kMinCaptureSamples of each.
constexpr std::size_t kCaptureSamples = 10;
constexpr std::size_t kMinCaptureSamples = 3;

// The last `count` values (all of them when there are fewer). Meant for the
// short hold of the manager's lock: it only copies.
std::vector<double> last_values(const std::vector<double>& values, std::size_t count);

// The arithmetic mean; 0 for no values: the sum over the count, kept between
// the smallest and the largest value. Finite values have a finite mean,
// however large they are; a non-finite value makes it non-finite.
double mean_of(const std::vector<double>& values);
