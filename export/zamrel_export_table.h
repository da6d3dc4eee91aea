#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What one export writes: fixed headings and rows of cells, each a number or
// empty. Rows are asked for in order, once each, so a table may compute them
// as it goes instead of holding them.
class ZamrelExportTable {
 public:
  virtual ~ZamrelExportTable() = default;
  virtual std::vector<std::string> headings() const = 0;
  virtual std::size_t row_count() const = 0;
  // Fills `cells`, one entry per heading, with row `index`.
  virtual void row(std::size_t index, std::vector<std::optional<double>>& cells) = 0;
};
