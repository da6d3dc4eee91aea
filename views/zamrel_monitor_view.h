#pragma once

#include "sensors/zamrel_serial_manager.h"
#include "views/zamrel_monitor_viewport.h"
#include "views/zamrel_series_feed.h"
#include "views/zamrel_view_context.h"

// The Monitor view: the window's readings of the voltage and current
// histories (the line feeds), the refresh pass that brings the two lines up
// to them and hands their limits to the viewport, and the table rows it
// appends. A failed pass is skipped; the next one starts from where the
// readings stand.
class ZamrelMonitorView {
 public:
  explicit ZamrelMonitorView(const ZamrelViewContext& context) : viewport(context), context_(context) {}
  ZamrelMonitorView(const ZamrelMonitorView&) = delete;
  ZamrelMonitorView& operator=(const ZamrelMonitorView&) = delete;

  // One pass: brings the lines up to the histories, rescales the axes and
  // appends a row for every pair up to the newest.
  void refresh();
  // Appends rows for the pairs the readings hold beyond the table.
  void update_table(const SensorPtr& v_sensor, const SensorPtr& i_sensor);
  // A run reset: the next pass reads both histories anew.
  void reset();

  ZamrelSeriesFeed voltage_feed;
  ZamrelSeriesFeed current_feed;
  ZamrelMonitorViewport viewport;

 private:
  ZamrelMonitorLimits limits() const;

  const ZamrelViewContext& context_;
};
