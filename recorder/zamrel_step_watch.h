#pragma once

#include <map>
#include <string>
#include <vector>

#include "analysis/zamrel_step_finder.h"
#include "samples/zamrel_board_copy.h"

class ZamrelLinkReader;

// A load step and the board it was found on.
struct ZamrelBoardStep {
  std::string uuid;
  ZamrelLoadStep step;
};

// The load steps of a run, board by board, as the window and the recorder
// both find them: each pass copies what every board's histories gained
// since the last one and feeds it, in time order over the board's two lines,
// to the board's step finder. One caller at a time.
class ZamrelStepWatch {
 public:
  explicit ZamrelStepWatch(ZamrelStepRules rules = {}) : rules_(rules) {}

  // A new run: no board, no step.
  void start();
  // The steps the new samples completed, in UUID order and then in time.
  std::vector<ZamrelBoardStep> pass(ZamrelLinkReader& link);
  // The run's last samples: the stretches still open end. What it returns
  // is what pass() would have.
  std::vector<ZamrelBoardStep> finish(ZamrelLinkReader& link);
  // Every board's steps so far, as if the run ended now, in UUID order.
  std::map<std::string, std::vector<ZamrelLoadStep>> steps_now() const;

  // One board's samples in order, for a run read back whole.
  static std::vector<ZamrelLoadStep> steps_of(const DataHistory* voltage, const DataHistory* current,
                                              const std::vector<ZamrelGap>& gaps, ZamrelStepRules rules = {});

 private:
  struct Board {
    ZamrelStepFinder finder;
    // Steps up to this time were handed out already: a copy that starts
    // over finds them again, and they are not handed out twice.
    double handed_until = -1e300;
  };
  void feed(const ZamrelBoardCopy& copy, Board& board);
  void hand_out(const std::string& uuid, Board& board, std::vector<ZamrelBoardStep>& out);

  ZamrelStepRules rules_;
  std::map<std::string, ZamrelBoardCursors> cursors_;
  std::map<std::string, Board> boards_;
};
