#pragma once

#include <optional>

#include "sensors/zamrel_sensor.h"
#include "export/zamrel_export_table.h"
#include "analysis/zamrel_nearest_time.h"

// The Monitor-mode export of a snapshot of the two histories: "Time (s)",
// "Voltage (V)", "Current (mA)", one row per voltage sample in history order,
// with the current sample nearest in time (ties to the earlier one). No
// voltage sensor gives no rows; no current sensor, or an empty current
// history, leaves the current cells empty. Both histories are time-ordered.
class ZamrelMonitorTable : public ZamrelExportTable {
 public:
  ZamrelMonitorTable(std::optional<DataHistory> voltage, std::optional<DataHistory> current);
  ZamrelMonitorTable(const ZamrelMonitorTable&) = delete;
  ZamrelMonitorTable& operator=(const ZamrelMonitorTable&) = delete;

  std::vector<std::string> headings() const override { return {"Time (s)", "Voltage (V)", "Current (mA)"}; }
  std::size_t row_count() const override { return voltage_ ? voltage_->time.size() : 0; }
  void row(std::size_t index, std::vector<std::optional<double>>& cells) override;

 private:
  std::optional<DataHistory> voltage_;
  DataHistory current_;
  ZamrelNearestTime<ZamrelHistorySamples> nearest_;
};
