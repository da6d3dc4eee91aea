#include <QFrame>
#include <QPushButton>
#include <QTimer>

#include "app/zamrel_app.h"
#include "app/zamrel_run_control.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_theme.h"

// The plot's layout follows the mode; the views draw into it. The handlers
// under their old names forward to the views.

namespace {

constexpr int kRefreshMs = 100;

}  // namespace

void ZamrelApp::_init_plot() {
  plot->clear();
  if (mode == ZamrelMode::monitor) {
    // A new layout shows the whole history again.
    monitor_view.viewport().reset();
    plot->make_monitor_layout();
  } else {
    plot->make_button_layout(vi_view.swap_axes());
  }
  plot->draw_now();
}

void ZamrelApp::on_mode_change() {
  if (mode == ZamrelMode::button) {
    button_mode_frame->show();
  } else {
    button_mode_frame->hide();
  }
  vi_view.forget_fit();
  set_button_style(linear_fit_btn, "warning-outline");
  _clear_point_selection();
  stretch_view.clear();
  _init_plot();
  _show_mode_rows();
  log(format_text(get_text("mode_changed"), mode_log_name(mode)));
}

void ZamrelApp::_show_mode_rows() {
  // Point k selects row k, so the table holds one mode's rows only; the
  // other mode's points stay where they are kept and come back with it.
  table_model->clear();
  if (mode == ZamrelMode::button) {
    std::vector<ZamrelTableModel::Row> rows;
    const ViData& points = vi_view.vi_data();
    rows.reserve(points.voltage.size());
    for (std::size_t k = 0; k < points.voltage.size(); ++k) {
      rows.push_back({points.time[k], points.voltage[k], points.current[k]});
    }
    table_model->append_rows(rows);
  } else {
    _refresh_monitor();
  }
}

void ZamrelApp::_update_plot() {
  _plot_refresh_pass();
  QTimer::singleShot(kRefreshMs, receiver.get(), [this] { _update_plot(); });
}

void ZamrelApp::_plot_refresh_pass() {
  if (run_control_->is_running() && mode == ZamrelMode::monitor) monitor_view.refresh();
}

void ZamrelApp::_refresh_monitor() { monitor_view.refresh(); }

void ZamrelApp::on_button_press() {
  // A press still queued when the run ended belongs to no run.
  if (mode != ZamrelMode::button || !run_control_->is_running()) return;
  // The point goes to the run's file at once: a crash loses none.
  const std::optional<ZamrelViView::Captured> captured = vi_view.capture();
  if (captured && run_recorder->journal()) {
    run_recorder->journal()->capture(
        {captured->point.time, captured->board, captured->point.voltage, captured->point.current});
  }
}

void ZamrelApp::_update_button_plot() { vi_view.update_plot(); }

void ZamrelApp::_on_swap_axes_change() {
  point_inspection.clear_selection();
  vi_view.remove_fit_line();
  _init_plot();
  vi_view.update_plot();
}

void ZamrelApp::_toggle_linear_fit() {
  if (mode != ZamrelMode::button) return;
  if (vi_view.toggle_linear_fit()) set_button_style(linear_fit_btn, vi_view.show_linear_fit() ? "warning" : "warning-outline");
}

void ZamrelApp::_update_linear_fit(const std::vector<double>& x_data, const std::vector<double>& y_data) {
  vi_view.update_linear_fit(x_data, y_data);
}

void ZamrelApp::_on_plot_press(const ZamrelPlotEvent& event) {
  stretch_view.on_plot_press(event);
  point_inspection.on_plot_press(event);
  if (mode == ZamrelMode::monitor) monitor_view.viewport().on_press(event);
}

void ZamrelApp::_on_plot_release(const ZamrelPlotEvent& event) {
  // A stretch's drag is a drag to point inspection too, which leaves it be.
  stretch_view.on_plot_release(event);
  if (point_inspection.on_plot_release(event)) stretch_view.clear();
  if (mode == ZamrelMode::monitor) monitor_view.viewport().on_release(event);
}

void ZamrelApp::_on_plot_move(const ZamrelPlotEvent& event) {
  stretch_view.on_plot_move(event);
  if (mode == ZamrelMode::monitor) monitor_view.viewport().on_move(event);
}

void ZamrelApp::_on_plot_wheel(const ZamrelPlotEvent& event) {
  if (mode == ZamrelMode::monitor) monitor_view.viewport().on_wheel(event);
}

void ZamrelApp::_on_plot_double_click(const ZamrelPlotEvent& event) {
  if (mode == ZamrelMode::monitor) monitor_view.viewport().on_double_click(event);
}

void ZamrelApp::_show_whole_history() {
  if (mode == ZamrelMode::monitor) monitor_view.viewport().show_whole();
}

void ZamrelApp::_select_point(const QPointF& point, QCPAbstractPlottable* line, QCPAxis* ax, int idx) {
  point_inspection.select_point(point, line, ax, idx);
}

void ZamrelApp::_clear_point_selection() { point_inspection.clear_selection(); }

void ZamrelApp::_select_table_row(int idx) { point_inspection.select_table_row(idx); }

void ZamrelApp::_on_table_select() { point_inspection.on_table_select(); }

void ZamrelApp::_update_point_indexes() { point_inspection.update_point_indexes(); }

void ZamrelApp::detach_table_select() { point_inspection.detach_table_select(); }

void ZamrelApp::attach_table_select() { point_inspection.attach_table_select(); }
