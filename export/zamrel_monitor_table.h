#pragma once

#include <optional>
#include <vector>

#include "analysis/zamrel_gap_sides.h"
#include "analysis/zamrel_gaps.h"
#include "export/zamrel_export_table.h"
#include "sensors/zamrel_sensor.h"

// The Monitor-mode export of a snapshot of a board's two histories: "Time
// (s)", "Voltage (V)", "Current (mA)", one row per voltage sample in history
// order, with the current sample nearest in time (ties to the earlier one)
// on the same side of the board's `gaps`: a voltage is never paired with a
// current from before the board left or after it came back. No voltage
// sensor gives no rows; no current sensor, an empty current history, or no
// current sample on the voltage's side leaves the current cell empty. Both
// histories are time-ordered.
class ZamrelMonitorTable : public ZamrelExportTable {
 public:
  ZamrelMonitorTable(std::optional<DataHistory> voltage, std::optional<DataHistory> current,
                     std::vector<ZamrelGap> gaps = {});
  ZamrelMonitorTable(const ZamrelMonitorTable&) = delete;
  ZamrelMonitorTable& operator=(const ZamrelMonitorTable&) = delete;

  std::vector<std::string> headings() const override { return {"Time (s)", "Voltage (V)", "Current (mA)"}; }
  std::size_t row_count() const override { return voltage_ ? voltage_->time.size() : 0; }
  void row(std::size_t index, std::vector<std::optional<double>>& cells) override;

 private:
  std::optional<DataHistory> voltage_;
  DataHistory current_;
  ZamrelNearestOnSide<ZamrelHistorySamples> nearest_;
};
