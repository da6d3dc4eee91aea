#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "export/zamrel_export_table.h"
#include "sensors/zamrel_mark.h"

// What a workbook of a run holds, in sheet order: each board's table (the
// first board on "Sheet1", continuing on "Sheet2"...; each further board on
// its UUID made a sheet name, continuing on "<name> (2)"...), then "Run",
// then any further sheets. The names follow export/zamrel_sheet_names.h.

// A cell of a sheet held whole: empty, a number or a text. A number that is
// not finite is written as an empty cell; a text goes through
// workbook_text() (export/zamrel_workbook_text.h).
using ZamrelSheetCell = std::variant<std::monostate, double, std::string>;
using ZamrelSheetRow = std::vector<ZamrelSheetCell>;

// A further cell of a row of the "Run" sheet under its heading.
using ZamrelRunColumn = std::pair<std::string, ZamrelSheetCell>;

// The units a board reported in: "V" or "mV", "A" or "mA"; empty for a
// sensor it does not have.
struct ZamrelBoardUnits {
  std::string voltage;
  std::string current;
};

// One board of the run: who it is, for its row of the "Run" sheet, and its
// table (its Monitor pairs or its Button captures), for its own sheets.
struct ZamrelWorkbookBoard {
  std::string uuid;
  std::string name;  // the user's name for it; empty when it has none
  std::string port;  // where it was last
  ZamrelBoardUnits units_at_start;
  ZamrelBoardUnits units_at_end;
  std::string resolution;  // "FAST", "BALANCED", "BEST" or "EXTREME"
  // The samples its sensors stored in the run, all sensors together.
  std::size_t samples = 0;
  // Read once, on the writing thread; none gives an empty sheet.
  std::shared_ptr<ZamrelExportTable> table;
  // Cells after the fixed ones of its "Run" row, each under its heading:
  // the headings of all boards in the order they first come, a board
  // without one leaving its cell empty.
  std::vector<ZamrelRunColumn> run_columns;
};

// The run as a whole, for the key/value rows at the top of "Run".
struct ZamrelRunFacts {
  std::string start_time;  // ISO 8601 with the UTC offset
  std::string program;     // "zamrel" or "zamrel-record"
  std::string version;
  std::string ended;  // how the run ended: "Stop", "SIGTERM", "still running"...
  // Further key/value rows after those, in this order.
  std::vector<ZamrelRunColumn> more;
};

// A sheet whose rows are held whole, for the few rows of "Run" and of any
// sheet after it.
struct ZamrelWorkbookSheet {
  std::string name;  // made a sheet name and unique like a UUID
  std::vector<ZamrelSheetRow> rows;
};

struct ZamrelWorkbookContents {
  std::vector<ZamrelWorkbookBoard> boards;  // in UUID order, the first on "Sheet1"
  // Without it there is no "Run" sheet: one board alone then gives the
  // workbook of one table.
  std::optional<ZamrelRunFacts> run;
  // Sheets after "Run", in this order.
  std::vector<ZamrelWorkbookSheet> after_run;
  // The run's marks in the order of their times, on "Marks" after every
  // other sheet (export/zamrel_marks_sheet.h); none gives no such sheet.
  std::vector<ZamrelMark> marks;
};
