/*
 * Keeps the graph and the table in step with the samples, and rebuilds both when the mode changes.
 * A timer drives the Monitor refresh: each pass copies what is new since the feeds' cursors,
 * applies it to the two plot lines, adds table rows from the feeds, then fits the axes and asks
 * for a redraw. The table may lag behind the graph, since a timed pass adds a limited number of
 * rows; a mode change catches up in one go.
 */
#include <qcustomplot.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "app/zamrel_app.h"
#include "widgets/zamrel_theme.h"
#include "texts/zamrel_texts.h"
#include "samples/zamrel_refresh_copy.h"
#include "plot/zamrel_axis_range.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

constexpr int kRefreshMs = 100;
constexpr int kMaxRowsPerPass = 20;

}  // namespace

void ZamrelApp::_init_plot() {
  plot->clear();
  if (mode == "monitor") {
    plot->make_monitor_layout();
  } else {
    plot->make_button_layout(swap_axes);
  }
  plot->draw_now();
}

// The layout is rebuilt before the rows are shown, because in Monitor mode showing them runs a
// whole refresh, which uses the plot's lines and axes.
void ZamrelApp::on_mode_change() {
  if (mode == "button") {
    button_mode_frame->show();
  } else {
    button_mode_frame->hide();
  }
  show_linear_fit = false;
  linear_fit_line = nullptr;
  set_button_style(linear_fit_btn, "warning-outline");
  _clear_point_selection();
  _init_plot();
  _show_mode_rows();
  log(format_text(get_text("mode_changed"), mode == "monitor" ? "MONITOR" : "BUTTON"));
}

void ZamrelApp::_show_mode_rows() {
  // Point k selects row k, so the table holds one mode's rows only; the
  // other mode's points stay where they are kept and come back with it.
  table_model->clear();
  if (mode == "button") {
    std::vector<ZamrelTableModel::Row> rows;
    rows.reserve(vi_data.voltage.size());
    // The three lists are read with one index, so time and current must be at least as long as
    // voltage.
    for (std::size_t k = 0; k < vi_data.voltage.size(); ++k) {
      rows.push_back({vi_data.time[k], vi_data.voltage[k], vi_data.current[k]});
    }
    table_model->append_rows(rows);
  } else {
    // No limit on rows: the table was just emptied and takes every pair at once.
    _refresh_monitor(std::numeric_limits<int>::max());
  }
}

void ZamrelApp::_update_plot() {
  _plot_refresh_pass();
  // Armed again only after the pass, so passes never overlap and the interval comes on top of the
  // time a pass takes. With `receiver` as context, the call is dropped once that object is gone.
  QTimer::singleShot(kRefreshMs, receiver.get(), [this] { _update_plot(); });
}

void ZamrelApp::_plot_refresh_pass() {
  if (is_running && mode == "monitor") _refresh_monitor(kMaxRowsPerPass);
}

void ZamrelApp::_refresh_monitor(int max_rows) {
  try {
    const ZamrelRefreshCopy fresh = copy_new_samples(*serial_manager, voltage_feed.cursor(), current_feed.cursor());
    // Both run: each line takes its own copy.
    const bool v_changed = voltage_feed.apply(plot->line_voltage, fresh.voltage);
    const bool i_changed = current_feed.apply(plot->line_current, fresh.current);
    // Comes before the early return below, so that a table lagging behind goes on filling while no
    // new samples arrive.
    _update_monitor_table(fresh.voltage_sensor, fresh.current_sensor, max_rows);

    // A pass that brought nothing new leaves the graph as it was drawn.
    if (!v_changed && !i_changed) return;
    const bool has_v = !voltage_feed.empty(), has_i = !current_feed.empty();
    if (has_v || has_i) {
      // Starts from one line's span and widens it to cover both: voltage over 2 to 10 s and
      // current over 1 to 9 s give 1 to 10 s.
      double t0 = has_v ? voltage_feed.first_time() : current_feed.first_time();
      double t1 = has_v ? voltage_feed.last_time() : current_feed.last_time();
      if (has_v && has_i) {
        t0 = std::min(t0, current_feed.first_time());
        t1 = std::max(t1, current_feed.last_time());
      }
      canvas->xAxis->setRange(zamrel_axis_range(t0, t1));
    }
    if (has_v) canvas->yAxis->setRange(zamrel_axis_range(voltage_feed.min_value(), voltage_feed.max_value()));
    if (has_i && plot->ax2) plot->ax2->setRange(zamrel_axis_range(current_feed.min_value(), current_feed.max_value()));
    plot->request_redraw();
  } catch (...) {
    // A failed pass is skipped; the refresh goes on.
  }
}

void ZamrelApp::_update_monitor_table(const SensorPtr& v_sensor, const SensorPtr& i_sensor, int max_rows) {
  if (!v_sensor || !i_sensor) return;
  const int r = table_model->rowCount();
  const int pairs = static_cast<int>(std::min(voltage_feed.size(), current_feed.size()));
  // The row count marks where to go on, and a row needs both values: with 50 voltages, 47
  // currents, 40 rows and a limit of 20, the 7 pairs from index 40 are added.
  const int n = std::min(max_rows, pairs - r);
  if (n <= 0) return;
  table_model->append_samples(voltage_feed.data(), current_feed.data(), r, n);
  data_table->scrollToBottom();
}
