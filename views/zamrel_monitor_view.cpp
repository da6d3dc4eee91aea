/*
 * Moves new samples from the link reader to the screen, one pass at a time. A pass copies what
 * lies beyond each feed's cursor, applies it to the two lines, appends table rows and, if a line
 * changed, refits the viewport. The feeds carry the position from pass to pass.
 */
#include "views/zamrel_monitor_view.h"

#include <qcustomplot.h>

#include <algorithm>

#include "plot/zamrel_plot_surface.h"
#include "samples/zamrel_link_reader.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

constexpr int kMaxRowsPerPass = 20;

}  // namespace

void ZamrelMonitorView::refresh_pass() { refresh(kMaxRowsPerPass); }

void ZamrelMonitorView::reset() {
  voltage_feed.reset();
  current_feed.reset();
  viewport.reset();
}

// The time span covers both lines: 0 to 10 and 2 to 12 give 0 to 12. An empty feed adds nothing
// and leaves its value span unset.
ZamrelMonitorLimits ZamrelMonitorView::limits() const {
  ZamrelMonitorLimits out;
  const auto add_time = [&](const ZamrelSeriesFeed& feed) {
    if (feed.empty()) return;
    if (!out.time) out.time = ZamrelSpan{feed.first_time(), feed.last_time()};
    out.time->lower = std::min(out.time->lower, feed.first_time());
    out.time->upper = std::max(out.time->upper, feed.last_time());
  };
  add_time(voltage_feed);
  add_time(current_feed);
  if (!voltage_feed.empty()) out.voltage = ZamrelSpan{voltage_feed.min_value(), voltage_feed.max_value()};
  if (!current_feed.empty()) out.current = ZamrelSpan{current_feed.min_value(), current_feed.max_value()};
  return out;
}

void ZamrelMonitorView::refresh(int max_rows) {
  ZamrelPlotSurface* plot = context_.plot;
  try {
    const ZamrelRefreshCopy fresh = context_.link->copy_new(voltage_feed.cursor(), current_feed.cursor());
    // Both run: each line takes its own copy.
    const bool v_changed = voltage_feed.apply(plot->line_voltage, fresh.voltage);
    const bool i_changed = current_feed.apply(plot->line_current, fresh.current);
    // This comes before the early return so that rows held back by the limit still follow when no
    // new samples arrive.
    update_table(fresh.voltage_sensor, fresh.current_sensor, max_rows);

    // A pass that brought nothing new leaves the graph as it was drawn.
    if (!v_changed && !i_changed) return;
    viewport.fit(limits());
  } catch (...) {
    // A failed pass is skipped; the refresh goes on.
  }
}

void ZamrelMonitorView::update_table(const SensorPtr& v_sensor, const SensorPtr& i_sensor, int max_rows) {
  if (!v_sensor || !i_sensor) return;
  ZamrelTableModel* model = context_.table_model;
  const int r = model->rowCount();
  // A row needs a sample from both histories. With 50 pairs, 20 rows and a limit of 20, rows 20 to
  // 39 are added now and the last ten wait for later passes.
  const int pairs = static_cast<int>(std::min(voltage_feed.size(), current_feed.size()));
  const int n = std::min(max_rows, pairs - r);
  if (n <= 0) return;
  model->append_samples(voltage_feed.data(), current_feed.data(), r, n);
  context_.data_table->scrollToBottom();
}
