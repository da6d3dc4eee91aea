#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "export/zamrel_export_table.h"

// How a write ended; `error` describes a failure for the user.
struct ZamrelWriteOutcome {
  enum class Status { written, failed, cancelled };
  Status status = Status::failed;
  std::string error;
};

// Writes an export table as an XLSX workbook in constant-memory mode: the
// heading row, then one row per record, numeric cells, empty cells where a
// value does not exist (non-finite values too, which the format cannot hold),
// no index column. A table longer than one worksheet holds continues on
// further worksheets, each with its heading row; a table that fits one
// worksheet gives exactly one. Numbers are written in the C locale whatever
// the process's locale is. Any thread; one writer per thread at a time.
class ZamrelWorkbookWriter {
 public:
  // Excel's limit: rows per worksheet, the heading row included.
  static constexpr std::size_t kExcelSheetRows = 1048576;
  // Rows written so far and all rows; returning false cancels the write.
  using Progress = std::function<bool(std::size_t written, std::size_t total)>;

  // Rows per worksheet, heading included; at least 2.
  std::size_t sheet_rows = kExcelSheetRows;
  // Called from the writing thread every few thousand rows.
  Progress progress;

  // Writes to `path`, which is overwritten. After a failure or a cancel the
  // file at `path` is of no use and the caller removes it.
  ZamrelWriteOutcome write(ZamrelExportTable& table, const std::string& path) const;
  // Writes to a temporary file beside `target` and puts it in the target's
  // place only when complete: after a failure or a cancel the target is as
  // it was, and no temporary file is left.
  ZamrelWriteOutcome write_replacing(ZamrelExportTable& table, const std::string& target) const;
};
