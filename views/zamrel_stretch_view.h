#pragma once

#include <QPointF>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_stretch.h"
#include "plot/zamrel_plot_event.h"
#include "views/zamrel_mode.h"
#include "views/zamrel_stretch_report.h"
#include "views/zamrel_view_context.h"

class QCPItemRect;
class ZamrelCornerTable;
class ZamrelMonitorView;

// A stretch of the Monitor graph: Shift and a left-button drag across the
// axes marks the times from the press to the release with a band, and the
// statistics of the voltage and current samples inside it, for each board
// drawn, go to a table in the plot's corner and to the log, one line per
// quantity (each naming its board when there are several). The band keeps
// its times while the run goes on; the figures are those of the samples
// shown when it was marked. A plain press or drag is left to point
// inspection. Removed by clear() (the window calls it on Escape, a click away
// from every point, the run reset and a mode switch) and by a new stretch.
class ZamrelStretchView {
 public:
  // `mode` is the window's; `monitor` holds the lines' samples.
  ZamrelStretchView(const ZamrelViewContext& context, const ZamrelMode& mode, const ZamrelMonitorView& monitor)
      : context_(context), mode_(mode), monitor_(monitor) {}
  ZamrelStretchView(const ZamrelStretchView&) = delete;
  ZamrelStretchView& operator=(const ZamrelStretchView&) = delete;

  void on_plot_press(const ZamrelPlotEvent& event);
  // While a stretch is dragged, the band follows the pointer (the figures
  // come at the release); the stretch before goes once the press is a drag.
  void on_plot_move(const ZamrelPlotEvent& event);
  // True when the release ended a stretch's drag.
  bool on_plot_release(const ZamrelPlotEvent& event);
  // Marks the stretch from t0 to t1 (seconds, either order; on a charge or
  // energy axis that axis's keys), replacing the one before.
  void mark(double t0, double t1);
  void clear();

  // The figures of the stretch marked, while it is: of its first board, and
  // of each board drawn, in UUID order, with the caption of each, then of
  // each board of a run compared.
  const std::optional<ZamrelStretchSummary>& summary() const { return summary_; }
  const std::vector<ZamrelBoardStretch>& board_summaries() const { return boards_; }
  // The band over its times, from the drag's first move on; null without one.
  QCPItemRect* band() const;
  // The table of its figures in the plot's corner; null until a drag has ended.
  ZamrelCornerTable* table() const;

 private:
  const ZamrelViewContext& context_;
  const ZamrelMode& mode_;
  const ZamrelMonitorView& monitor_;
  // Removes the band and the table; true when there was something drawn.
  bool remove_marks();

  std::optional<QPointF> press_;  // where a Shift press inside the axes was, in pixels
  // The time under the press when it came: during a run the time axis grows
  // under a held button, and the stretch starts where the press was.
  double press_time_ = 0;
  bool dragging_ = false;         // the press has moved beyond a click
  std::optional<ZamrelStretchSummary> summary_;
  std::vector<ZamrelBoardStretch> boards_;
  QPointer<QCPItemRect> band_;
  QPointer<ZamrelCornerTable> table_;
};
