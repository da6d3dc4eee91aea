#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The text of a run journal, a CSV file that any spreadsheet opens:
//
//   journal,Zamrel run journal,1
//   start,2026-12-21T09:00:00.123+02:00
//   sensor,<id>,<port>,<unit>        one per sensor (again when a record moves):
//                                    its values are in <unit>, V or mA
//   board unit,<id>,<unit>           the board reports in <unit> from here on
//   sensor,time (s),value            the column headings
//   <id>,<seconds since start>,<value in the unit last named for <id>>
//   unit,<id>,<unit>                 the values of <id> that follow are in <unit>
//   end,<local date and time>        only when the run ended cleanly
//
// A sensor id always ends in "_Voltage" or "_Current", so it never equals one
// of the keywords. Text fields are quoted as CSV wants when they need it.
namespace zamrel_journal {

// The shortest form with 17 significant digits, which reads back to the
// same double; the C locale whatever the process's locale is.
std::string number(double value);
// One CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote or a line break.
std::string field(const std::string& text);
// Fields of one line (without its line feed), the inverse of field().
std::vector<std::string> split_line(std::string_view line);
// The same into `fields`, whose strings keep their storage from line to line.
void split_line(std::string_view line, std::vector<std::string>& fields);

// Local date and time with milliseconds and the UTC offset (ISO 8601), e.g.
// "2026-12-21T09:00:00.123+02:00".
std::string iso_local_time(std::timespec when);
// "20261221_090000": the journal's file name without its extension.
std::string file_stamp(std::timespec when);

// The first line of every journal, with its line feed.
std::string first_line();
bool is_first_line(const std::string& line);
// The same for the line's fields.
bool is_first_record(const std::vector<std::string>& fields);

}  // namespace zamrel_journal
