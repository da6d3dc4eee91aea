#include "views/zamrel_monitor_view.h"

#include <qcustomplot.h>

#include <algorithm>

#include "plot/zamrel_axis_range.h"
#include "plot/zamrel_plot_surface.h"
#include "samples/zamrel_link_reader.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

void ZamrelMonitorView::reset() {
  voltage_feed.reset();
  current_feed.reset();
}

void ZamrelMonitorView::refresh() {
  ZamrelPlotSurface* plot = context_.plot;
  try {
    ZamrelRefreshCopy fresh = context_.link->copy_new(voltage_feed.cursor(), current_feed.cursor());
    // Both run: each line takes its own reading.
    const bool v_changed = voltage_feed.apply(plot->line_voltage, fresh.voltage);
    const bool i_changed = current_feed.apply(plot->line_current, fresh.current);
    update_table(fresh.voltage_sensor, fresh.current_sensor);

    // A pass that brought nothing new leaves the graph as it was drawn.
    if (!v_changed && !i_changed) return;
    const bool has_v = !voltage_feed.empty(), has_i = !current_feed.empty();
    if (has_v || has_i) {
      double t0 = has_v ? voltage_feed.first_time() : current_feed.first_time();
      double t1 = has_v ? voltage_feed.last_time() : current_feed.last_time();
      if (has_v && has_i) {
        t0 = std::min(t0, current_feed.first_time());
        t1 = std::max(t1, current_feed.last_time());
      }
      plot->canvas->xAxis->setRange(zamrel_axis_range(t0, t1));
    }
    if (has_v) plot->canvas->yAxis->setRange(zamrel_axis_range(voltage_feed.min_value(), voltage_feed.max_value()));
    if (has_i && plot->ax2) plot->ax2->setRange(zamrel_axis_range(current_feed.min_value(), current_feed.max_value()));
    plot->request_redraw();
  } catch (...) {
    // A failed pass is skipped; the refresh goes on.
  }
}

void ZamrelMonitorView::update_table(const SensorPtr& v_sensor, const SensorPtr& i_sensor) {
  if (!v_sensor || !i_sensor) return;
  ZamrelTableModel* model = context_.table_model;
  const int r = model->rowCount();
  const int pairs = static_cast<int>(std::min(voltage_feed.size(), current_feed.size()));
  // Every pair up to the newest: a span over the readings costs the same
  // whatever its length, and the view draws only the rows it shows.
  const int n = pairs - r;
  if (n <= 0) return;
  model->append_samples(voltage_feed.data(), current_feed.data(), r, n);
  context_.data_table->scrollToBottom();
}
