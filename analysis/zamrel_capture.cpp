#include "analysis/zamrel_capture.h"

#include <algorithm>

std::vector<double> last_values(const std::vector<double>& values, std::size_t count) {
  const std::size_t n = std::min(count, values.size());
  return std::vector<double>(values.end() - static_cast<std::ptrdiff_t>(n), values.end());
}

double mean_of(const std::vector<double>& values) {
  if (values.empty()) return 0;
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}
