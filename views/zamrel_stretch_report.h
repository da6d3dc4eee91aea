#pragma once

#include <QStringList>
#include <string>
#include <vector>

#include "analysis/zamrel_stretch.h"

// What a stretch's summary says, in the current language: the rows of the
// plot's corner table and the log lines, one per quantity (the stretch, the
// voltage, the current, the charge, the energy). Every number carries the
// unit it is in: volts and milliamperes as stored, seconds, mC and mAh, mJ
// and mWh; what the samples do not allow shows as "–". In Hebrew each value
// of a log line, with its unit, is a left-to-right isolate (U+2066 … U+2069).
std::vector<QStringList> stretch_table_rows(const ZamrelStretchSummary& summary);
std::vector<std::string> stretch_log_lines(const ZamrelStretchSummary& summary);
