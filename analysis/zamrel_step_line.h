#pragma once

#include <cstddef>
#include <string>

#include "analysis/zamrel_step_finder.h"

// A load step as a log line in the current language:
// "Step at 123.4 s, 412.5 mAh: I 100.0 → 500.0 mA, V 4.012 → 3.950 V,
// R = 0.155 Ω". Every number carries its unit, a change's once after its
// second value; in Hebrew each value or change with its unit is a
// left-to-right isolate (U+2066 … U+2069), so that the bidirectional
// algorithm keeps it whole and beside its own unit.
std::string step_log_line(const ZamrelLoadStep& step);

// The line that heads the list of a run's steps at Stop: how many there are.
std::string steps_heading_line(std::size_t count);
