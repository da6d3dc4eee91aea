#pragma once

#include "sensors/zamrel_serial_manager.h"
#include "views/zamrel_monitor_viewport.h"
#include "views/zamrel_series_feed.h"
#include "views/zamrel_view_context.h"

// The Monitor view: the window's copies of the voltage and current
// histories (the line feeds), the refresh pass that brings the two lines up
// to them and hands their limits to the viewport, and the table rows it
// appends. A failed
// pass is skipped; the next one starts from where the copies stand.
class ZamrelMonitorView {
 public:
  explicit ZamrelMonitorView(const ZamrelViewContext& context) : viewport(context), context_(context) {}
  ZamrelMonitorView(const ZamrelMonitorView&) = delete;
  ZamrelMonitorView& operator=(const ZamrelMonitorView&) = delete;

  // One pass of a run: new samples and at most 20 table rows.
  void refresh_pass();
  // Brings the lines up to the histories and appends at most `max_rows` rows.
  void refresh(int max_rows);
  // Appends rows for the pairs the copies hold beyond the table, at most `max_rows`.
  void update_table(const SensorPtr& v_sensor, const SensorPtr& i_sensor, int max_rows);
  // A run reset: the next pass copies both histories anew.
  void reset();

  ZamrelSeriesFeed voltage_feed;
  ZamrelSeriesFeed current_feed;
  ZamrelMonitorViewport viewport;

 private:
  ZamrelMonitorLimits limits() const;

  const ZamrelViewContext& context_;
};
