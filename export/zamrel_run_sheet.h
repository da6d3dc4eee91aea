#pragma once

#include <string>
#include <vector>

#include "export/zamrel_workbook_contents.h"

// The "Run" sheet of a workbook:
//
//   Start    | 2026-12-21T09:00:00.123+02:00
//   Program  | zamrel
//   Version  | 1.4.0
//   Ended    | Stop
//   ...      | the facts' further rows
//   (an empty row)
//   UUID | Name | Port | Voltage unit at Start | Current unit at Start |
//     Voltage unit at end | Current unit at end | Resolution | Samples | Sheet
//     | the boards' run columns...
//   one row per board, in the boards' order
//
// "Sheet" names the first sheet of the board's table (`first_sheets`,
// aligned with `boards`). Empty texts give empty cells; the samples are a
// number.
ZamrelWorkbookSheet run_sheet(const ZamrelRunFacts& facts, const std::vector<ZamrelWorkbookBoard>& boards,
                              const std::vector<std::string>& first_sheets);
