#pragma once

#include <memory>
#include <vector>

#include "analysis/zamrel_gaps.h"
#include "analysis/zamrel_line_summary.h"
#include "analysis/zamrel_stretch.h"
#include "sensors/zamrel_data_history.h"

// A line's samples with the summary kept of them, if there is one.
struct ZamrelSummarisedLine {
  std::shared_ptr<const DataHistory> samples;  // null: no samples
  // Null, or the summary of other samples: the samples are walked.
  const ZamrelLineSummary* summary = nullptr;
};

// What summarize_stretch gives for the two lines of a board with `gaps`,
// within rounding, read from their summaries in a few units a level: the
// current's energy from its summary only where that pairs it with this
// voltage line and no gap is near enough to change a pairing, and
// everything a summary does not cover walked.
ZamrelStretchSummary summarize_stretch_from_summaries(const ZamrelSummarisedLine& voltage,
                                                      const ZamrelSummarisedLine& current, double t0, double t1,
                                                      const std::vector<ZamrelGap>& gaps = {});
