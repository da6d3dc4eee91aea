#include "export/zamrel_marks_sheet.h"

#include <algorithm>

ZamrelWorkbookSheet marks_sheet(const std::vector<ZamrelMark>& marks) {
  // A mark the link made while a board was being found again can come after
  // a later one of the user's: the sheet reads in time order.
  std::vector<ZamrelMark> ordered = marks;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ZamrelMark& a, const ZamrelMark& b) { return a.time < b.time; });
  ZamrelWorkbookSheet sheet{"Marks", {}};
  sheet.rows.push_back({std::string("Time (s)"), std::string("Text")});
  for (const ZamrelMark& mark : ordered) sheet.rows.push_back({mark.time, mark.text});
  return sheet;
}
