#pragma once

#include <optional>

#include "samples/zamrel_board.h"
#include "samples/zamrel_history_cursor.h"

// Where a reader of one board stands in its two histories.
struct ZamrelBoardCursors {
  ZamrelHistoryCursor voltage;
  ZamrelHistoryCursor current;
  // A run reset: the next copy takes everything anew.
  void reset() {
    voltage.reset();
    current.reset();
  }
};

// What one board's histories gained since its cursors' last copy, with the
// board as the same hold saw it. A board without a sensor of a kind has an
// empty chunk of that kind.
struct ZamrelBoardCopy {
  ZamrelBoard board;
  SeriesChunk voltage;
  SeriesChunk current;
};
