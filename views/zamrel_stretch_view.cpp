/*
 * Turns a Shift-drag into a marked stretch in three steps: the press stores its pixel position and
 * its axis key, moves beyond a click's travel draw a live band, and the release hands both keys to
 * mark(). mark() also works without a drag: it gathers one block of figures per board, logs them,
 * and draws the final band and the corner table. Old marks and their figures go together through
 * remove_marks(), which runs before new ones are made. The canvas owns the drawn items, while the
 * view only watches them through QPointer.
 */
#include "views/zamrel_stretch_view.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

#include "plot/zamrel_corner_table.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_plot_surface.h"
#include "plot/zamrel_stretch_band.h"
#include "texts/zamrel_texts.h"
#include "views/zamrel_monitor_view.h"
#include "views/zamrel_stretch_report.h"
#include "views/zamrel_view_boards.h"

QCPItemRect* ZamrelStretchView::band() const { return band_; }
ZamrelCornerTable* ZamrelStretchView::table() const { return table_; }

void ZamrelStretchView::on_plot_press(const ZamrelPlotEvent& event) {
  // Dropped before the checks, so a press that starts no stretch also ends the one before it, and
  // later moves find nothing to continue.
  press_.reset();
  dragging_ = false;
  if (mode_ != ZamrelMode::monitor || event.button != 1 || !event.modifiers.testFlag(Qt::ShiftModifier) || !event.inaxes || !event.x || !event.y) return;
  press_ = QPointF(*event.x, *event.y);
  press_time_ = context_.plot->canvas->xAxis->pixelToCoord(*event.x);
}

void ZamrelStretchView::on_plot_move(const ZamrelPlotEvent& event) {
  if (!press_ || !event.x || !event.y || !event.held.testFlag(Qt::LeftButton) || mode_ != ZamrelMode::monitor) return;
  // The travel counts only until the drag begins: a pointer 3 px across and 4 px down is 5 px
  // away. After that the band follows even back towards the press.
  if (!dragging_ && std::hypot(*event.x - press_->x(), *event.y - press_->y()) <= kZamrelClickTravel) return;
  QCPAxis* time_axis = context_.plot->canvas->xAxis;
  const double t0 = press_time_, t1 = time_axis->pixelToCoord(*event.x);
  // The band can vanish in mid-drag when a re-layout deletes it, so a null band is drawn anew
  // here.
  if (!dragging_ || !band_) {
    dragging_ = true;
    remove_marks();
    band_ = add_stretch_band(time_axis, context_.plot->canvas->yAxis, t0, t1);
  } else {
    // A drag may run leftwards: pressed at 12 and now at 8, the band spans 8 to 12.
    band_->topLeft->setCoords(std::min(t0, t1), 0.0);
    band_->bottomRight->setCoords(std::max(t0, t1), 1.0);
  }
  context_.plot->request_redraw();
}

bool ZamrelStretchView::on_plot_release(const ZamrelPlotEvent& event) {
  if (event.button != 1 || !press_) return false;
  const QPointF press = *press_;
  const bool dragged = dragging_;
  press_.reset();
  dragging_ = false;
  // A release without coordinates counts as a click, which also keeps the dereference below from
  // reaching an empty value.
  const bool click = !event.x || !event.y || std::hypot(*event.x - press.x(), *event.y - press.y()) <= kZamrelClickTravel;
  if (click || mode_ != ZamrelMode::monitor) {
    // A drag that came back is a click: the band that followed it goes.
    if (dragged && remove_marks()) context_.plot->request_redraw();
    return false;
  }
  QCPAxis* time_axis = context_.plot->canvas->xAxis;
  mark(press_time_, time_axis->pixelToCoord(*event.x));
  return true;
}

void ZamrelStretchView::mark(double t0, double t1) {
  // Empties boards_ too; otherwise the new blocks would be appended after the old ones and front()
  // would give the old stretch.
  remove_marks();
  ZamrelPlotSurface* plot = context_.plot;
  // One block of figures per board drawn, each from the window's readings
  // of its histories, read from the summaries that its lines keep of them,
  // never integrated across the board's gaps.
  const ZamrelViewBoards& boards = *context_.boards;
  for (const std::string& uuid : boards.drawn_uuids()) {
    const ZamrelBoardFeeds* feeds = monitor_.feeds(uuid);
    const ZamrelBoardLines* lines = plot->lines_of(uuid);
    // A board without feeds gets no block, while one with feeds but no times for these keys keeps
    // its place with an empty summary.
    if (!feeds) continue;
    // On a charge or energy axis each board delivered the stretch's keys
    // over times of its own.
    const std::optional<std::pair<double, double>> times = monitor_.times_of_keys(uuid, t0, t1);
    if (!times) {
      boards_.push_back({boards.caption(uuid), summarize_stretch_from_summaries({}, {}, 0, 0)});
      continue;
    }
    boards_.push_back(
        {boards.caption(uuid),
         summarize_stretch_from_summaries(
             ZamrelDenseGraph::summarised(lines ? lines->voltage.data() : nullptr, feeds->voltage.data()),
             ZamrelDenseGraph::summarised(lines ? lines->current.data() : nullptr, feeds->current.data()),
             times->first, times->second, feeds->gaps)});
  }
  // Without a board drawn, the figures of a stretch of no samples.
  if (boards_.empty()) boards_.push_back({std::string(), summarize_stretch_from_summaries({}, {}, t0, t1)});
  // boards_ holds at least one entry by now, and compared boards are appended behind it, so this
  // stays the first shown board's summary.
  summary_ = boards_.front().summary;
  // A compared run's boards over the same times, beside the shown ones.
  for (const ZamrelComparedBoard& board : monitor_.compared()) {
    const ZamrelBoardLines* lines = plot->lines_of(board.key);
    const std::optional<std::pair<double, double>> times = monitor_.times_of_keys(board.key, t0, t1);
    if (!times) {
      boards_.push_back({monitor_.compared_caption(board), summarize_stretch_from_summaries({}, {}, 0, 0)});
      continue;
    }
    boards_.push_back(
        {monitor_.compared_caption(board),
         summarize_stretch_from_summaries(
             ZamrelDenseGraph::summarised(lines ? lines->voltage.data() : nullptr, board.feeds.voltage.data()),
             ZamrelDenseGraph::summarised(lines ? lines->current.data() : nullptr, board.feeds.current.data()),
             times->first, times->second, board.feeds.gaps)});
  }
  // One shown board beside a compared one already makes two blocks, so captions are needed even
  // when several() is false.
  const bool named = boards.several() || !monitor_.compared().empty();
  for (const std::string& line : stretch_log_lines(boards_, named)) context_.log(line);
  QCustomPlot* canvas = plot->canvas;
  const bool by_time = context_.key_axis == ZamrelKeyAxis::time;
  // The summary's start and end are times, so they fit only a time axis; on a charge or energy
  // axis the band takes the sorted keys instead.
  band_ = add_stretch_band(canvas->xAxis, canvas->yAxis, by_time ? summary_->start : std::min(t0, t1),
                           by_time ? summary_->end : std::max(t0, t1));
  table_ = new ZamrelCornerTable(canvas->axisRect(), stretch_table_rows(boards_, named),
                                 current_language == "he");
  plot->request_redraw();
}

void ZamrelStretchView::clear() {
  press_.reset();
  dragging_ = false;
  if (remove_marks()) context_.plot->request_redraw();
}

bool ZamrelStretchView::remove_marks() {
  summary_.reset();
  boards_.clear();
  // What a re-layout took away already reads null.
  const bool drawn = band_ || table_;
  // removeItem() deletes the item, so a pointer obtained earlier from band() or table() must not
  // be kept past this call.
  if (band_) context_.plot->canvas->removeItem(band_.data());
  if (table_) context_.plot->canvas->removeItem(table_.data());
  band_ = nullptr;
  table_ = nullptr;
  return drawn;
}
