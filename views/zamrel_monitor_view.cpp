#include "views/zamrel_monitor_view.h"

#include <qcustomplot.h>

#include <algorithm>

#include "plot/zamrel_plot_surface.h"
#include "samples/zamrel_link_reader.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

void ZamrelMonitorView::reset() {
  voltage_feed_.reset();
  current_feed_.reset();
  viewport_.reset();
}

ZamrelMonitorLimits ZamrelMonitorView::limits() const {
  ZamrelMonitorLimits out;
  const auto add_time = [&](const ZamrelSeriesFeed& feed) {
    if (feed.empty()) return;
    if (!out.time) out.time = ZamrelSpan{feed.first_time(), feed.last_time()};
    out.time->lower = std::min(out.time->lower, feed.first_time());
    out.time->upper = std::max(out.time->upper, feed.last_time());
  };
  add_time(voltage_feed_);
  add_time(current_feed_);
  if (!voltage_feed_.empty()) out.voltage = ZamrelSpan{voltage_feed_.min_value(), voltage_feed_.max_value()};
  if (!current_feed_.empty()) out.current = ZamrelSpan{current_feed_.min_value(), current_feed_.max_value()};
  return out;
}

void ZamrelMonitorView::refresh() {
  ZamrelPlotSurface* plot = context_.plot;
  try {
    ZamrelRefreshCopy fresh = context_.link->copy_new(voltage_feed_.cursor(), current_feed_.cursor());
    // Both run: each line takes its own reading.
    const bool v_changed = voltage_feed_.apply(plot->line_voltage, fresh.voltage);
    const bool i_changed = current_feed_.apply(plot->line_current, fresh.current);
    update_table(fresh.voltage_sensor, fresh.current_sensor);

    // A pass that brought nothing new leaves the graph as it was drawn.
    if (!v_changed && !i_changed) return;
    viewport_.fit(limits());
  } catch (...) {
    // A failed pass is skipped; the refresh goes on.
  }
}

void ZamrelMonitorView::update_table(const SensorPtr& v_sensor, const SensorPtr& i_sensor) {
  if (!v_sensor || !i_sensor) return;
  ZamrelTableModel* model = context_.table_model;
  const int r = model->rowCount();
  const int pairs = static_cast<int>(std::min(voltage_feed_.size(), current_feed_.size()));
  // Every pair up to the newest: a span over the readings costs the same
  // whatever its length, and the view draws only the rows it shows.
  const int n = pairs - r;
  if (n <= 0) return;
  model->append_samples(voltage_feed_.data(), current_feed_.data(), r, n);
  context_.data_table->scrollToBottom();
}
