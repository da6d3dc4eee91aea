/*
 * Folds a board's lost and found events into gaps in one forward pass, then answers time queries
 * against that list.
 */
#include "analysis/zamrel_gaps.h"

std::vector<ZamrelGap> gaps_of(const std::vector<ZamrelBoardEvent>& events, const std::string& uuid) {
  std::vector<ZamrelGap> gaps;
  for (const ZamrelBoardEvent& event : events) {
    if (event.uuid != uuid) continue;
    const bool open = !gaps.empty() && !gaps.back().found;
    if (event.kind == ZamrelBoardEvent::Kind::lost) {
      // A repeated loss keeps the earlier time: lost at 5, lost at 7, found at 9 gives one gap, 5
      // to 9.
      if (!open) gaps.push_back({event.time, std::nullopt});
    } else if (open) {
      gaps.back().found = event.time;
    }
  }
  return gaps;
}

std::optional<double> since_last_gap(const std::vector<ZamrelGap>& gaps) {
  if (gaps.empty()) return std::nullopt;
  return gaps.back().found ? *gaps.back().found : gaps.back().lost;
}

bool gap_between(const std::vector<ZamrelGap>& gaps, double t0, double t1) {
  // While a gap is open, t1 must lie strictly past its lost time, so two samples both at that time
  // count as joined.
  for (const ZamrelGap& gap : gaps) {
    // Samples never lie inside a gap, only at its ends or beyond them.
    if (t0 <= gap.lost && (gap.found ? *gap.found <= t1 : gap.lost < t1)) return true;
  }
  return false;
}
