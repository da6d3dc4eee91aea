#pragma once

#include <vector>

#include "export/zamrel_export_table.h"

// The captured points of Button mode: "Voltage (V)" and "Current (mA)", one
// row per point in capture order. The two lists have equal length.
class ZamrelButtonTable : public ZamrelExportTable {
 public:
  ZamrelButtonTable(std::vector<double> voltage, std::vector<double> current)
      : voltage_(std::move(voltage)), current_(std::move(current)) {}

  std::vector<std::string> headings() const override { return {"Voltage (V)", "Current (mA)"}; }
  std::size_t row_count() const override { return voltage_.size(); }
  void row(std::size_t index, std::vector<std::optional<double>>& cells) override;

 private:
  std::vector<double> voltage_;
  std::vector<double> current_;
};
