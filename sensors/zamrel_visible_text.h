#pragma once

#include <string>
#include <string_view>

// Text from outside the program (a board's UUID or units, the update feed's
// version, notes or address), as it is to be shown: every control character
// written out (a carriage return as "\r", an escape as "\x1b", U+0085 as
// "\u0085"), and the bidirectional overrides, embeddings and isolates
// (U+202A..U+202E, U+2066..U+2069) and the line and paragraph separators
// written out the same way, so that the text can neither forge a line nor
// show its characters in another order. With `keep_line_breaks` a line feed
// (or CR LF) and a tab stay as they are, for text of several lines. Bytes
// that are not UTF-8 are left for the display's own replacement.
std::string visible_text(std::string_view text, bool keep_line_breaks = false);
