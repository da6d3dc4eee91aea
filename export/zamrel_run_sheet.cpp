/*
 * Builds the sheet in two blocks: key/value rows for the run, then a table with one row per board.
 * The boards' own columns are merged into one list before the table's headings are written, and
 * each board's row then follows that list. Cells are matched to headings by position alone, so
 * both must keep the same order.
 */
#include "export/zamrel_run_sheet.h"

#include <algorithm>

namespace {

// Gives the variant's empty state for an empty string, so that the writer skips the cell.
ZamrelSheetCell text(const std::string& value) {
  if (value.empty()) return std::monostate{};
  return value;
}

}  // namespace

ZamrelWorkbookSheet run_sheet(const ZamrelRunFacts& facts, const std::vector<ZamrelWorkbookBoard>& boards,
                              const std::vector<std::string>& first_sheets) {
  ZamrelWorkbookSheet sheet{"Run", {}};
  std::vector<ZamrelSheetRow>& rows = sheet.rows;
  rows.push_back({std::string("Start"), text(facts.start_time)});
  rows.push_back({std::string("Program"), text(facts.program)});
  rows.push_back({std::string("Version"), text(facts.version)});
  rows.push_back({std::string("Ended"), text(facts.ended)});
  // These values bypass text(), so an empty string here stays a text cell.
  for (const ZamrelRunColumn& fact : facts.more) rows.push_back({fact.first, fact.second});
  rows.emplace_back();

  // Kept in first-seen order without repeats: boards with columns A, B and B, C give A, B, C.
  std::vector<std::string> more_headings;
  for (const ZamrelWorkbookBoard& board : boards) {
    for (const ZamrelRunColumn& column : board.run_columns) {
      if (std::find(more_headings.begin(), more_headings.end(), column.first) == more_headings.end()) {
        more_headings.push_back(column.first);
      }
    }
  }
  ZamrelSheetRow headings;
  for (const char* heading : {"UUID", "Name", "Port", "Voltage unit at Start", "Current unit at Start",
                              "Voltage unit at end", "Current unit at end", "Resolution", "Samples", "Sheet"}) {
    headings.push_back(std::string(heading));
  }
  for (const std::string& heading : more_headings) headings.push_back(heading);
  rows.push_back(std::move(headings));

  for (std::size_t b = 0; b < boards.size(); ++b) {
    const ZamrelWorkbookBoard& board = boards[b];
    // One cell per fixed heading, in the same order. A board past the end of first_sheets gets an
    // empty last cell.
    ZamrelSheetRow row = {text(board.uuid),
                          text(board.name),
                          text(board.port),
                          text(board.units_at_start.voltage),
                          text(board.units_at_start.current),
                          text(board.units_at_end.voltage),
                          text(board.units_at_end.current),
                          text(board.resolution),
                          static_cast<double>(board.samples),
                          text(b < first_sheets.size() ? first_sheets[b] : std::string())};
    // A board without this heading keeps the default empty cell; of duplicates, the first counts.
    for (const std::string& heading : more_headings) {
      ZamrelSheetCell cell;
      for (const ZamrelRunColumn& column : board.run_columns) {
        if (column.first == heading) {
          cell = column.second;
          break;
        }
      }
      row.push_back(std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  return sheet;
}
