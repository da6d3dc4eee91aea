#pragma once

#include <vector>

#include "export/zamrel_workbook_contents.h"
#include "sensors/zamrel_mark.h"

// The "Marks" sheet of a workbook: a heading row "Time (s)" | "Text", then
// one row per mark in the order of their times (marks of the same time in
// the order given), the time a number of seconds since the start of the run.
ZamrelWorkbookSheet marks_sheet(const std::vector<ZamrelMark>& marks);
