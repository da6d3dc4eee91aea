#pragma once

#include <string>
#include <string_view>

// A text cell as the workbook holds it, for text from outside the program
// (a UUID, a board's name, a port, a mark's note): well-formed UTF-8, each
// byte that is not replaced by U+FFFD, as are U+FFFE and U+FFFF, which XML
// cannot hold; control characters and the characters that reorder text
// written out as the log shows them ("\x1b", "\u202e"); cut to the 32767
// characters a cell holds.
std::string workbook_text(std::string_view text);
