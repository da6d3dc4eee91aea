#pragma once

#include <nlohmann/json.hpp>

// Nesting that no settings file or update feed ever needs. Deeper documents
// are refused while they are read: copying, writing and comparing a value
// recurse once per level, and so does storing a member of an ordered object
// beside a deeper one, so a document of a few megabytes could overflow the
// stack.
inline constexpr int kMaxJsonDepth = 100;

// A parse callback that keeps nothing more once the document nests deeper
// than kMaxJsonDepth, and then sets `too_deep`, which must outlive the parse.
nlohmann::ordered_json::parser_callback_t json_depth_limit(bool& too_deep);
