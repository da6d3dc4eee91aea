#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// A text table: text keys and their texts, in the table's own order.
using TextTable = std::vector<std::pair<std::string, std::string>>;

// Language code to text table. Never changes after start-up.
extern const std::map<std::string, TextTable> TRANSLATIONS;

// The code of the current language; set before the main window exists and
// not changed afterwards, so lookups need no lock.
extern std::string current_language;

// Makes `lang` the current language when it has a table ("en", "he"); any
// other value, compared exactly, changes nothing.
void set_language(const std::string& lang);
std::string get_language();

// True when the bidirectional reordering is available; set at process start.
extern bool HAS_BIDI;

// The key's text in the current language (English when the language has no
// table); the key itself when that table lacks it. No per-key fall-back.
std::string get_text(const std::string& key);

// get_text, reordered into visual order when the language is Hebrew and the
// reordering is available. Only for texts drawn on the plot.
std::string get_text_bidi(const std::string& key);

// Logical to visual order by the Unicode Bidirectional Algorithm, the
// paragraph direction taken from the first strong character (left to right
// when there is none); the text unchanged when it cannot be done.
std::string reorder_visual(const std::string& logical);

// Whether the reordering library can be used in this process.
bool detect_bidi();

// Replaces every "{0}" in `text` with `value`.
std::string format_text(std::string text, const std::string& value);
