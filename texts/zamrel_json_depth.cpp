/*
 * Builds a parser callback whose sticky flag rejects every event from the first too-deep one on.
 */
#include "texts/zamrel_json_depth.h"

nlohmann::ordered_json::parser_callback_t json_depth_limit(bool& too_deep) {
  too_deep = false;
  return [&too_deep](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
    too_deep = too_deep || depth > kMaxJsonDepth;
    return !too_deep;
  };
}
