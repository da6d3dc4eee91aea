#pragma once

#include <string>
#include <vector>

#include "analysis/zamrel_stop_conditions.h"

// A stop condition's event as the window's log says it, in the current
// language: which condition, on which board (named by `caption`), with the
// values. In English it reads as the recorder's line; in Hebrew each number
// with its unit, and the board's name, is a left-to-right isolate of its
// own. The marks and the journal keep their fixed English words.
std::string condition_log_line(const ZamrelConditionEvent& event, const std::vector<ZamrelStopCondition>& conditions,
                               const std::string& caption);

// "voltage below 3.3 V for 5 samples", in the current language.
std::string condition_description(const ZamrelStopCondition& condition);
