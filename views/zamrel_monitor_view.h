#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/zamrel_capacity_keys.h"
#include "analysis/zamrel_gaps.h"
#include "analysis/zamrel_summary_maker.h"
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
  // Its board's gaps, which neither its keys on a charge or energy axis nor
  // a stretch's integrals cross.
  std::vector<ZamrelGap> gaps;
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
// On a charge or energy axis the lines draw each board's samples keyed by
// what it delivered (ZamrelCapacityKeys), kept only while that axis is shown.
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
  // The keys the board `uuid`'s lines are drawn at on a charge or energy
  // axis, as the last pass or layout left them; null on the time axis and
  // for a board not drawn since the axis was chosen.
  const ZamrelCapacityKeys* keys(const std::string& uuid) const;
  // The stretch of run time whose samples of the board `uuid` have keys
  // from k0 to k1 (either order) on the axis shown: the keys themselves on
  // the time axis; on a charge or energy axis the times of the first and
  // the last current sample keyed inside, none when there is no such sample.
  std::optional<std::pair<double, double>> times_of_keys(const std::string& uuid, double k0, double k1) const;
  // Where run time `t` lies on the axis shown: `t` on the time axis; on a
  // charge or energy axis the key of the table's board at `t`, else of the
  // first board drawn with keys; none while no such key is known.
  std::optional<double> key_of_time(double t) const;
  // The axis ranges, which the canvas's mouse and keys zoom and pan.
  ZamrelMonitorViewport& viewport() { return viewport_; }
  const ZamrelMonitorViewport& viewport() const { return viewport_; }

 private:
  ZamrelMonitorLimits limits() const;
  // Brings every reading's extremes up to its samples, as far as they are known.
  void settle_extremes();
  // A line's summary made off the UI thread: the axes fit what it holds.
  void on_summary_made();
  // Widens `out` by what the lines of the board (or compared board) `key` hold.
  void widen_limits(ZamrelMonitorLimits& out, const std::string& key) const;
  // The lines of the board `uuid` take its readings.
  void show_feeds(const std::string& uuid);
  // The keys of the board `uuid` on the axis shown, brought up to its readings.
  ZamrelCapacityKeys* keys_of(const std::string& uuid);

  const ZamrelViewContext& context_;
  std::map<std::string, ZamrelBoardCursors> cursors_;
  std::map<std::string, ZamrelBoardFeeds> feeds_;
  std::vector<ZamrelComparedBoard> compared_;
  std::string compared_label_;
  std::map<std::string, ZamrelCapacityKeys> keys_;
  // The summaries of the keyed lines, by board, kept as long as their keys.
  struct KeyedSummaries {
    std::shared_ptr<ZamrelSummaryMaker> voltage, current;
  };
  std::map<std::string, KeyedSummaries> keyed_summaries_;
  ZamrelMonitorViewport viewport_;
};
