#pragma once

#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <optional>
#include <string>

#include "plot/zamrel_graph_index.h"
#include "plot/zamrel_plot_event.h"
#include "views/zamrel_mode.h"
#include "views/zamrel_view_context.h"
#include "views/zamrel_vi_view.h"

class QCPAbstractPlottable;
class QCPAxis;
class QCPGraph;
class QCustomPlot;
class ZamrelAnnotationBox;

// Point inspection: a click on the plot, or a row of the table, selects one
// sample (Monitor) or one captured point (Button) of a board; it is marked on
// the plot, its values are shown in a box beside it, and its table row is
// selected, the table showing that board's rows from then on.
// The program's own selection changes never run the table's handler. A
// selection that cannot be drawn is left out; later clicks still work.
class ZamrelPointInspection {
 public:
  // `mode` is the window's, `vi` the V/I view whose points a Button mode
  // selection reads.
  ZamrelPointInspection(const ZamrelViewContext& context, const ZamrelMode& mode, const ZamrelViView& vi)
      : context_(context), mode_(mode), vi_(vi) {}
  ZamrelPointInspection(const ZamrelPointInspection&) = delete;
  ZamrelPointInspection& operator=(const ZamrelPointInspection&) = delete;

  // `ax` is the value axis of `line`, idx the point's index in it.
  void on_plot_press(const ZamrelPlotEvent& event);
  // True when the release ended a click inside the axes away from every
  // point, which cleared the selection.
  bool on_plot_release(const ZamrelPlotEvent& event);
  void select_point(const QPointF& point, QCPAbstractPlottable* line, QCPAxis* ax, int idx);
  void clear_selection();
  void select_table_row(int idx);
  void on_table_select();
  // Brings the point indexes of the Monitor lines up to date with their
  // data; runs before every replot, so a click finds them current.
  void update_point_indexes();
  // Detaches the table's selection handler, and attaches it again.
  void detach_table_select();
  void attach_table_select();

  // The marks of the selected point, placed and removed together; null
  // while nothing is selected, and once a re-layout took them away. The
  // marker is on the voltage line (Monitor) or the scatter (Button), its
  // twin on the current line (Monitor only), the box beside them.
  QCPGraph* selected_point_marker() const;
  QCPGraph* selected_point_marker2() const;
  ZamrelAnnotationBox* point_annotation() const;
  // Where the last left-button press on the plot was, until its release.
  const std::optional<QPointF>& click_press_pos() const { return click_press_pos_; }
  // The re-entry guard: a selection is being drawn, and the table's handler
  // and clicks wait. select_point and on_table_select hold it; a caller that
  // stands inside a selection of its own sets it around it.
  bool selecting_point() const { return selecting_point_; }
  void set_selecting_point(bool selecting) { selecting_point_ = selecting; }

 private:
  // True when there was something on the plot to remove.
  bool remove_selection_marks();
  void deselect_table_rows();
  // Marks sample idx on both Monitor lines of the board `uuid`; false when
  // either line lacks it.
  bool mark_monitor_point(const std::string& uuid, int idx);
  // Marks a point of the board's scatter, given in plot orientation.
  void mark_button_point(const std::string& uuid, const QPointF& point);
  // The board whose line or points `object` is; none for another object.
  std::optional<std::string> board_of(const QCPAbstractPlottable* object) const;

  ZamrelPlotSurface* plot() const { return context_.plot; }
  QCustomPlot* canvas() const;
  ZamrelTableModel* table_model() const { return context_.table_model; }
  ZamrelSampleTable* data_table() const { return context_.data_table; }

  const ZamrelViewContext& context_;
  const ZamrelMode& mode_;
  const ZamrelViView& vi_;
  QPointer<QCPGraph> selected_point_marker_;
  QPointer<QCPGraph> selected_point_marker2_;
  QPointer<ZamrelAnnotationBox> point_annotation_;
  std::optional<QPointF> click_press_pos_;
  bool selecting_point_ = false;
  QMetaObject::Connection table_select_connection_;
};
