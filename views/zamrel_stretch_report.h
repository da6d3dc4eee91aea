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

// One board's figures of a stretch, with the caption that names the board.
struct ZamrelBoardStretch {
  std::string caption;
  ZamrelStretchSummary summary;
};

// The same for the boards of one stretch, all over the same times. Without
// `named` there is one board, whose figures read as above. Named, the table
// has a pair of columns per board under its caption, and the stretch's
// line comes once, then each board's four lines, each starting with its
// caption.
std::vector<QStringList> stretch_table_rows(const std::vector<ZamrelBoardStretch>& boards, bool named);
std::vector<std::string> stretch_log_lines(const std::vector<ZamrelBoardStretch>& boards, bool named);
