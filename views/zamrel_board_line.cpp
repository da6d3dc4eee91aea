/*
 * Joins a board's caption to a log line, putting it after the label when the language is Hebrew.
 */
#include "views/zamrel_board_line.h"

#include "texts/zamrel_texts.h"

std::string line_naming_board(const std::string& caption, const std::string& line) {
  if (current_language != "he") return caption + " " + line;
  const std::string isolate = "\u2068" + caption + "\u2069";
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos) return isolate + " " + line;
  // The remainder keeps its ": ".
  return line.substr(0, colon) + " " + isolate + line.substr(colon);
}
