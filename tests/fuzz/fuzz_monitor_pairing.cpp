// The Monitor export's pairing against the plain rule, checked by brute
// force: for each time, the sample whose time is nearest as computed in
// double precision, and the earliest of those at equal distance. Histories
// of any length, with runs of equal times and times of any size, through the
// export table in history order and through the lookup in arbitrary order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "support/fuzz_bytes.h"
#include "fuzz_check.h"
#include "support/brute_nearest.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_nearest_sample.h"

namespace {

// A time from the input: a quarter second step from one byte, which makes
// ties common, or any finite double from eight.
std::optional<double> next_time(FuzzBytes& in, bool coarse) {
  if (coarse) return in.byte() * 0.25;
  const double t = in.number();
  if (!std::isfinite(t)) return std::nullopt;
  return t;
}

}  // namespace

// The first byte: bit 0 coarse times, bit 1 no voltage sensor, bit 2 no
// current sensor; the second: how many of the times are voltage times. The
// voltage times are looked up once more in input order, before sorting.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t mode = in.byte();
  const std::size_t voltage_count = in.byte();
  const bool coarse = mode & 1;
  std::vector<double> voltage_times, current_times;
  while (!in.empty()) {
    auto t = next_time(in, coarse);
    if (!t) continue;
    (voltage_times.size() < voltage_count ? voltage_times : current_times).push_back(*t);
  }

  {
    // The lookup itself takes times in any order.
    std::vector<double> sorted = current_times;
    std::sort(sorted.begin(), sorted.end());
    ZamrelNearestSample nearest(sorted);
    for (double t : voltage_times) check(nearest.nearest(t) == brute_nearest(sorted, t));
  }

  std::sort(voltage_times.begin(), voltage_times.end());
  std::sort(current_times.begin(), current_times.end());
  std::optional<DataHistory> voltage, current;
  if (!(mode & 2)) {
    voltage = DataHistory{voltage_times, {}};
    for (std::size_t k = 0; k < voltage_times.size(); ++k) voltage->value.push_back(1000.0 + k);
  }
  if (!(mode & 4)) {
    current = DataHistory{current_times, {}};
    for (std::size_t j = 0; j < current_times.size(); ++j) current->value.push_back(static_cast<double>(j));
  }
  ZamrelMonitorTable table(voltage, current);
  check(table.row_count() == (voltage ? voltage_times.size() : 0));
  std::vector<std::optional<double>> cells;
  for (std::size_t k = 0; k < table.row_count(); ++k) {
    table.row(k, cells);
    check(cells.size() == 3 && cells[0] == voltage_times[k] && cells[1] == 1000.0 + k);
    std::optional<std::size_t> j;
    if (current) j = brute_nearest(current_times, voltage_times[k]);
    check(cells[2] == (j ? std::optional<double>(static_cast<double>(*j)) : std::nullopt));
  }
  return 0;
}
