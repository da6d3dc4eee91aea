#pragma once

#include <string>

// A log line "<label>: <text>" that names the board it is about, in the
// current language. In English the caption comes first ("A1 Voltage: ...").
// A Hebrew line takes its direction from its first strong letter, which a
// Latin caption would make left to right: there the caption follows the
// label, as an isolate of its own ("מתח ⁨A1⁩: ..."). A line without a
// label's colon takes the caption first in either language.
std::string line_naming_board(const std::string& caption, const std::string& line);
