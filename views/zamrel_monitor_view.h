#pragma once

#include <map>
#include <string>
#include <vector>

#include "samples/zamrel_board_copy.h"
#include "sensors/zamrel_serial_manager.h"
#include "views/zamrel_monitor_viewport.h"
#include "views/zamrel_series_feed.h"
#include "views/zamrel_view_context.h"

// The window's readings of one board: its voltage and current histories,
// whether it has each sensor (as the link last said), and the times where
// its samples stop for a while (it was lost, and found again).
struct ZamrelBoardFeeds {
  ZamrelSeriesFeed voltage;
  ZamrelSeriesFeed current;
  bool has_voltage = false;
  bool has_current = false;
  std::vector<double> breaks;
};

// A board of a run compared with the one shown: the key of its lines on the
// plot and its readings.
struct ZamrelComparedBoard {
  std::string uuid;
  std::string key;
  ZamrelBoardFeeds feeds;
};

// The Monitor view: the window's readings of every board's histories (the
// line feeds, kept by UUID until the run reset), the refresh pass that
// brings the drawn boards' lines up to them and hands their limits to the
// viewport, and the table rows it appends for the table's board. A failed
// pass is skipped; the next one starts from where the readings stand.
class ZamrelMonitorView {
 public:
  explicit ZamrelMonitorView(const ZamrelViewContext& context) : context_(context), viewport_(context) {}
  ZamrelMonitorView(const ZamrelMonitorView&) = delete;
  ZamrelMonitorView& operator=(const ZamrelMonitorView&) = delete;

  // One pass: brings every board's readings and the drawn lines up to the
  // histories, rescales the axes and appends a row for every pair of the
  // table's board up to the newest.
  void refresh();
  // Appends rows for the pairs of the table's board beyond the table; none
  // for a board without both sensors.
  void update_table();
  // Lays out the lines of the boards drawn, named and coloured as the
  // boards are now, each showing its readings, and fits the axes to them.
  void show_boards();
  // A run reset: the next pass reads every history anew. A comparison stays.
  void reset();

  // The boards of another run drawn beside those shown, from their whole
  // histories, aligned at the start of their run (both runs' times count
  // from it): each board's lines in the colours of the shown board of its
  // UUID, else of the board in its place, dimmer, their legend entries
  // starting with `label`. Replaces the comparison before.
  void compare(std::vector<ZamrelBoardCopy> boards, const std::string& label);
  void clear_comparison();
  const std::vector<ZamrelComparedBoard>& compared() const { return compared_; }
  const std::string& compared_label() const { return compared_label_; }
  // What a board of the comparison is called: the label and its caption.
  std::string compared_caption(const ZamrelComparedBoard& board) const;

  // The readings of the board `uuid` (or of a compared board by its key);
  // null before its first pass.
  const ZamrelBoardFeeds* feeds(const std::string& uuid) const;
  // Every board's readings, by UUID.
  const std::map<std::string, ZamrelBoardFeeds>& all_feeds() const { return feeds_; }
  // The axis ranges, which the canvas's mouse and keys zoom and pan.
  ZamrelMonitorViewport& viewport() { return viewport_; }
  const ZamrelMonitorViewport& viewport() const { return viewport_; }

 private:
  ZamrelMonitorLimits limits() const;
  // The lines of the board `uuid` take its readings.
  void show_feeds(const std::string& uuid);

  const ZamrelViewContext& context_;
  std::map<std::string, ZamrelBoardCursors> cursors_;
  std::map<std::string, ZamrelBoardFeeds> feeds_;
  std::vector<ZamrelComparedBoard> compared_;
  std::string compared_label_;
  ZamrelMonitorViewport viewport_;
};
