#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A field value: text, except the "T" list of an INIT line.
using FieldValue = std::variant<std::string, std::vector<std::string>>;

// What one received line says. `kind` is "INIT", "DATA", "BUTTON" or empty
// for a line without a kind, which also has no fields.
struct ParsedMessage {
  std::string kind;
  std::map<std::string, FieldValue> fields;

  // The text of a field; nullopt when missing or when it is a list.
  std::optional<std::string> text(const std::string& key) const;
  // The "T" list of an INIT line; empty when missing.
  std::vector<std::string> list(const std::string& key) const;
};

// Parses one line already cut at its line feed and trimmed. Pure.
ParsedMessage parse_message(const std::string& line);

// The pieces of `text` between the separators; one empty piece for "".
std::vector<std::string> split_text(const std::string& text, char separator);

// The command text with its line ending, as it goes on the wire.
std::string command_bytes(const std::string& command);

// Trims ASCII white space at both ends.
std::string trim(const std::string& text);

// Keeps the valid UTF-8 of `bytes` and drops every byte that is not part of a
// complete, well-formed sequence.
std::string decode_utf8_dropping_invalid(const std::string& bytes);

// The same, with each byte that is not part of a complete, well-formed
// sequence written as U+FFFD REPLACEMENT CHARACTER, so that the text still
// shows where bytes were.
std::string decode_utf8_replacing_invalid(const std::string& bytes);

// How many bytes at the end of `bytes` are the start of a well-formed UTF-8
// sequence that is not complete yet (0 to 3).
std::size_t utf8_incomplete_tail(const std::string& bytes);

// A reading in decimal notation (sign, digits, point, exponent; blanks around
// it ignored), independent of the user's locale. nullopt for anything else,
// including words for infinity or not-a-number.
std::optional<double> parse_reading(const std::string& text);
