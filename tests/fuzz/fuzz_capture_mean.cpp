// The capture's mean over readings of any size: the last ten values of a
// history, averaged. Finite readings give a finite mean between the smallest
// and the largest of them, and where their plain sum does not overflow the
// mean is that sum divided by the count, to the bit, unless rounding took
// the quotient past them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fuzz_bytes.h"
#include "fuzz_check.h"
#include "analysis/zamrel_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  std::vector<double> history;
  while (!in.empty()) history.push_back(in.number());
  const std::vector<double> window = last_values(history, kCaptureSamples);
  check(window.size() == std::min(history.size(), kCaptureSamples));
  // The same bits: a NaN is copied like any other reading.
  check(window.empty() || std::memcmp(window.data(), history.data() + (history.size() - window.size()),
                                      window.size() * sizeof(double)) == 0);

  const double mean = mean_of(window);
  if (window.empty()) {
    check(mean == 0);
    return 0;
  }
  double sum = 0;
  bool finite = true;
  for (double v : window) {
    sum += v;
    finite &= std::isfinite(v);
  }
  if (!finite) {
    check(!std::isfinite(mean));
    return 0;
  }
  const auto [lo, hi] = std::minmax_element(window.begin(), window.end());
  check(std::isfinite(mean) && *lo <= mean && mean <= *hi);
  if (std::isfinite(sum)) check(mean == std::clamp(sum / static_cast<double>(window.size()), *lo, *hi));
  return 0;
}
