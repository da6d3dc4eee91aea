#pragma once

#include <algorithm>
#include <memory>

#include "export/zamrel_export_table.h"

// The rows first, first + 1, ... of another table, `count` of them at most
// (fewer where the table ends), under its headings: a stretch of a run
// written alone. Asks the table for its rows in order, once each.
class ZamrelRowRange : public ZamrelExportTable {
 public:
  ZamrelRowRange(std::shared_ptr<ZamrelExportTable> table, std::size_t first, std::size_t count)
      : table_(std::move(table)),
        first_(std::min(first, table_->row_count())),
        count_(std::min(count, table_->row_count() - first_)) {}

  std::vector<std::string> headings() const override { return table_->headings(); }
  std::size_t row_count() const override { return count_; }
  void row(std::size_t index, std::vector<std::optional<double>>& cells) override {
    table_->row(first_ + index, cells);
  }

 private:
  std::shared_ptr<ZamrelExportTable> table_;
  std::size_t first_;
  std::size_t count_;
};
