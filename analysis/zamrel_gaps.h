#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensors/zamrel_board_event.h"

// Where one board's samples stop and go on again within a run: lost at a run
// time, found again at a later one, or still lost. Every sample of the board
// lies at or before `lost`, or at or after `found`: a line, a stretch or a
// pairing that reaches from one side to the other joins what the link never
// saw joined.
struct ZamrelGap {
  double lost = 0;
  std::optional<double> found;  // none while the board is still lost
};

// The gaps of the board `uuid` from the run's events, in time order: each
// lost event opens a gap unless one is open, each found event closes the
// open one (and is ignored without one).
std::vector<ZamrelGap> gaps_of(const std::vector<ZamrelBoardEvent>& events, const std::string& uuid);

// The time from which the board's samples go on without a gap to the end:
// the last gap's found time; none without gaps. While the last gap is open
// there is no such time after it, and this is its lost time: no later
// sample belongs past it.
std::optional<double> since_last_gap(const std::vector<ZamrelGap>& gaps);

// Whether a gap lies between two sample times t0 <= t1 of the board: t0 at
// or before its start and t1 at or after its end.
bool gap_between(const std::vector<ZamrelGap>& gaps, double t0, double t1);
