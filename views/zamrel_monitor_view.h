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
  explicit ZamrelMonitorView(const ZamrelViewContext& context) : context_(context), viewport_(context) {}
  ZamrelMonitorView(const ZamrelMonitorView&) = delete;
  ZamrelMonitorView& operator=(const ZamrelMonitorView&) = delete;

  // One pass: brings the lines up to the histories, rescales the axes and
  // appends a row for every pair up to the newest.
  void refresh();
  // Appends rows for the pairs the readings hold beyond the table.
  void update_table(const SensorPtr& v_sensor, const SensorPtr& i_sensor);
  // A run reset: the next pass reads both histories anew.
  void reset();

  // The window's readings of the two histories, kept equal to them pass by pass.
  const ZamrelSeriesFeed& voltage_feed() const { return voltage_feed_; }
  const ZamrelSeriesFeed& current_feed() const { return current_feed_; }
  // The axis ranges, which the canvas's mouse and keys zoom and pan.
  ZamrelMonitorViewport& viewport() { return viewport_; }
  const ZamrelMonitorViewport& viewport() const { return viewport_; }

 private:
  ZamrelMonitorLimits limits() const;

  const ZamrelViewContext& context_;
  ZamrelSeriesFeed voltage_feed_;
  ZamrelSeriesFeed current_feed_;
  ZamrelMonitorViewport viewport_;
};
