#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "export/zamrel_export_table.h"
#include "export/zamrel_workbook_contents.h"

// How a write ended; `error` describes a failure for the user.
struct ZamrelWriteOutcome {
  enum class Status { written, failed, cancelled };
  Status status = Status::failed;
  std::string error;
};

// Writes the workbook of a run (export/zamrel_workbook_contents.h) as XLSX in
// constant-memory mode. A board's table gives its sheets: the heading row,
// then one row per record, numeric cells, empty cells where a value does
// not exist (non-finite values too, which the format cannot hold), no index
// column; a table longer than one worksheet holds continues on further
// worksheets, each with its heading row, and one that fits gives exactly
// one. One board without run facts gives exactly the workbook of its table
// alone. Numbers are written in the C locale whatever the process's locale
// is. Any thread; one writer per thread at a time.
class ZamrelWorkbookWriter {
 public:
  // Excel's limit: rows per worksheet, the heading row included.
  static constexpr std::size_t kExcelSheetRows = 1048576;
  // Rows of the boards' tables written so far and all of them; returning
  // false cancels the write.
  using Progress = std::function<bool(std::size_t written, std::size_t total)>;

  // Rows per worksheet of a table, heading included; at least 2.
  std::size_t sheet_rows = kExcelSheetRows;
  // Called from the writing thread every few thousand rows.
  Progress progress;

  // Writes to `path`, which is overwritten. After a failure or a cancel the
  // file at `path` is of no use and the caller removes it.
  ZamrelWriteOutcome write(const ZamrelWorkbookContents& contents, const std::string& path) const;
  // Writes to a temporary file beside `target` and puts it in the target's
  // place only when complete: after a failure or a cancel the target is as
  // it was, and no temporary file is left.
  ZamrelWriteOutcome write_replacing(const ZamrelWorkbookContents& contents, const std::string& target) const;

  // The same for one table alone, on "Sheet1" and its continuations.
  ZamrelWriteOutcome write(ZamrelExportTable& table, const std::string& path) const;
  ZamrelWriteOutcome write_replacing(ZamrelExportTable& table, const std::string& target) const;
};
