/*
 * Computes each export row on demand, looking up a current sample for that row's voltage time.
 */
#include "export/zamrel_monitor_table.h"

// nearest_ is built from the member current_, which must stay declared before it.
ZamrelMonitorTable::ZamrelMonitorTable(std::optional<DataHistory> voltage, std::optional<DataHistory> current,
                                       std::vector<ZamrelGap> gaps)
    : voltage_(std::move(voltage)),
      current_(current ? std::move(*current) : DataHistory{}),
      nearest_(ZamrelHistorySamples(current_), std::move(gaps)) {}

void ZamrelMonitorTable::row(std::size_t index, std::vector<std::optional<double>>& cells) {
  // Needs a voltage history: without one, row_count() is 0 and no index is valid.
  const double t = voltage_->time[index];
  std::optional<double> current;
  if (auto j = nearest_.nearest(t)) current = current_.value[*j];
  cells.assign({t, voltage_->value[index], current});
}
