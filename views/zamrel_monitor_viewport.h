#pragma once

#include <optional>
#include <vector>

#include "analysis/zamrel_view_span.h"
#include "plot/zamrel_plot_event.h"
#include "sensors/zamrel_sensor_kind.h"
#include "views/zamrel_view_context.h"

class QCPAxis;
class QCPGraph;
class ZamrelDenseGraph;

// What the Monitor lines hold, as their feeds know it without a scan: the
// first and last sample time of every line drawn, and the value extent of
// the voltage lines and of the current lines. Lines without samples have
// none.
struct ZamrelMonitorLimits {
  std::optional<ZamrelSpan> time;
  std::optional<ZamrelSpan> voltage;
  std::optional<ZamrelSpan> current;
};

// The axis ranges of the Monitor graph. Unzoomed it shows the whole history
// with a margin. The wheel zooms the time axis around the pointer, with Ctrl
// both value axes; a right-button drag pans the time axis, and the value
// axes that were zoomed. A time view whose right edge is at or beyond the
// newest sample rolls with the run at its width; one panned into the past
// stays put. A value axis that was not zoomed itself fits the samples inside
// the time view (the whole history when the time axis is not zoomed either),
// and keeps its range while the view holds none of its samples. Zooming out
// past the whole history, or past the fitted range of a value axis, ends
// that zoom.
class ZamrelMonitorViewport {
 public:
  explicit ZamrelMonitorViewport(const ZamrelViewContext& context) : context_(context) {}
  ZamrelMonitorViewport(const ZamrelMonitorViewport&) = delete;
  ZamrelMonitorViewport& operator=(const ZamrelMonitorViewport&) = delete;

  // Sets the axes for lines that now hold `limits`, and asks for a redraw.
  void fit(const ZamrelMonitorLimits& limits);
  // Back to the whole history with fitted value axes, drawn at once.
  void show_whole();
  // Forgets every zoom and the last limits: a new layout or a new run.
  void reset();

  // The canvas's mouse, handed on while the Monitor layout is shown.
  void on_press(const ZamrelPlotEvent& event);
  void on_move(const ZamrelPlotEvent& event);
  void on_release(const ZamrelPlotEvent& event);
  void on_wheel(const ZamrelPlotEvent& event);
  void on_double_click(const ZamrelPlotEvent& event);

  // The user's own views, when they set one.
  const std::optional<ZamrelSpan>& time_view() const { return time_; }
  const std::optional<ZamrelSpan>& voltage_view() const { return voltage_; }
  const std::optional<ZamrelSpan>& current_view() const { return current_; }

 private:
  struct Pan {
    double x, y;  // where the drag started, in canvas pixels
    ZamrelSpan time, voltage, current;
  };
  // Sets the three axes from the views and the last limits.
  void apply();
  // The range a value axis fits to: the samples of its lines inside the
  // time view, or `whole` while the time axis is not zoomed.
  std::optional<ZamrelSpan> fitted(ZamrelSensorKind kind, const std::optional<ZamrelSpan>& whole) const;
  // The lines drawn on the axis of `kind`.
  std::vector<const ZamrelDenseGraph*> lines(ZamrelSensorKind kind) const;
  std::optional<ZamrelSpan> whole_time() const;
  QCPAxis* time_axis() const;
  QCPAxis* voltage_axis() const;
  QCPAxis* current_axis() const;

  const ZamrelViewContext& context_;
  ZamrelMonitorLimits limits_;
  std::optional<ZamrelSpan> time_, voltage_, current_;
  double newest_ = 0;  // the newest sample time the views were last set for
  std::optional<Pan> pan_;
};
