#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_running_counter.h"
#include "analysis/zamrel_stop_conditions.h"
#include "runfile/zamrel_run_record.h"
#include "samples/zamrel_board_copy.h"

// A run's running counters and its stop conditions together, as the window
// and the recorder both keep them: each board's new samples go, in their
// order, into its counter and then into the conditions, with the figures
// after that sample; a board whose latest gap opens is lost to the
// conditions, and found once it closes. Fed from copies of the link
// (ZamrelLinkReader::copy_new), one caller at a time.
// "Board B7E2: 0:01:05, charge 12.345 mAh, energy 45.678 mWh": the log line
// of a board's figures at the end ("charge none", "energy none" without one).
std::string totals_line(const ZamrelRunTotals& totals);

class ZamrelRunWatch {
 public:
  explicit ZamrelRunWatch(std::vector<ZamrelStopCondition> conditions = {});

  // A new run started, at `wall` on the wall clock: nothing counted, the
  // conditions armed again.
  void start(std::timespec wall);
  // One board's new samples since the last copy (a copy that starts over
  // starts that board's counter over).
  void add(const ZamrelBoardCopy& copy);
  // The run's time now, for the duration and the clock.
  void tick(double run_time) {
    if (judging_) conditions_.tick(run_time);
  }
  // The run has stopped: samples still to come are counted, not judged.
  void close() { judging_ = false; }

  std::vector<ZamrelConditionEvent> take_events() { return conditions_.take_events(); }
  const ZamrelStopConditions& conditions() const { return conditions_; }
  // A board's figures so far; none for a board not seen in this run.
  std::optional<ZamrelCounterFigures> figures(const std::string& uuid) const;
  // Every board seen in this run, in UUID order.
  std::map<std::string, ZamrelCounterFigures> all_figures() const;
  // Every board's figures for the end of a run that lasted `elapsed`
  // seconds, in UUID order, the charge at the condition given to the board
  // whose condition ended it.
  std::vector<ZamrelRunTotals> totals(double elapsed) const;
  // How the run ended, for the journal and the workbook, once a condition
  // ended it: "stopped by condition: voltage below 3.3 V for 5 samples on
  // board B7E2"; empty before.
  std::string ended_how() const;

 private:
  struct Board {
    ZamrelRunningCounter counter;
    std::size_t gaps_seen = 0;
    bool lost = false;
  };
  std::vector<ZamrelStopCondition> armed_;
  ZamrelStopConditions conditions_;
  std::map<std::string, Board> boards_;
  bool judging_ = true;
};
