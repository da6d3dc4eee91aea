/*
 * Decides the ranges of the plot's time axis and two value axes. An axis with a stored view shows
 * that view; without one it follows the data limits last handed to fit(). Wheel and drag handlers
 * change only the stored views, then call apply(), which sets the ranges and requests the redraw.
 * A drag needs its press first, since moves are measured from the spans saved there.
 */
#include "views/zamrel_monitor_viewport.h"

#include <qcustomplot.h>

#include <algorithm>

#include "plot/zamrel_axis_range.h"
#include "plot/zamrel_dense_graph.h"
#include "plot/zamrel_plot_surface.h"

namespace {

ZamrelSpan span_of(const QCPRange& range) { return {range.lower, range.upper}; }
QCPRange range_of(const ZamrelSpan& span) { return {span.lower, span.upper}; }
ZamrelSpan axis_span(const ZamrelSpan& data) { return span_of(zamrel_axis_range(data.lower, data.upper)); }

// The zoomed span, or none once it is as wide as the range it would fit to.
std::optional<ZamrelSpan> zoomed(const ZamrelSpan& span, const std::optional<ZamrelSpan>& fit) {
  // With a fit 100 wide, zooming out to 120 gives none, so the axis follows the data again; a zoom
  // to 80 is kept.
  if (fit && span.width() >= fit->width()) return std::nullopt;
  return span;
}

}  // namespace

QCPAxis* ZamrelMonitorViewport::time_axis() const { return context_.plot->canvas->xAxis; }
QCPAxis* ZamrelMonitorViewport::voltage_axis() const { return context_.plot->canvas->yAxis; }
QCPAxis* ZamrelMonitorViewport::current_axis() const { return context_.plot->ax2; }

std::optional<ZamrelSpan> ZamrelMonitorViewport::whole_time() const {
  if (!limits_.time) return std::nullopt;
  return axis_span(*limits_.time);
}

std::vector<const ZamrelDenseGraph*> ZamrelMonitorViewport::lines(ZamrelSensorKind kind) const {
  std::vector<const ZamrelDenseGraph*> out;
  for (const ZamrelBoardLines& board : context_.plot->board_lines) {
    const ZamrelDenseGraph* line = kind == ZamrelSensorKind::voltage ? board.voltage.data() : board.current.data();
    if (line) out.push_back(line);
  }
  return out;
}

// Without a time view the whole limits serve and no line is searched. With one, the extents of the
// lines inside it are merged: 1 to 3 and 2 to 5 give 1 to 5 before axis_span. None means no line
// has values there, and apply() then leaves that axis as it stands.
std::optional<ZamrelSpan> ZamrelMonitorViewport::fitted(ZamrelSensorKind kind, const std::optional<ZamrelSpan>& whole) const {
  if (!time_) return whole ? std::optional<ZamrelSpan>(axis_span(*whole)) : std::nullopt;
  // What every line of the axis holds inside the time view.
  ZamrelExtent inside;
  for (const ZamrelDenseGraph* line : lines(kind)) {
    const ZamrelExtent extent = line->value_extent(*time_);
    if (!extent) continue;
    inside = inside ? ZamrelSpan{std::min(inside->lower, extent->lower), std::max(inside->upper, extent->upper)} : extent;
  }
  return inside ? std::optional<ZamrelSpan>(axis_span(*inside)) : std::nullopt;
}

void ZamrelMonitorViewport::apply() {
  ZamrelPlotSurface* plot = context_.plot;
  if (time_) {
    time_axis()->setRange(range_of(*time_));
  } else if (const auto whole = whole_time()) {
    time_axis()->setRange(range_of(*whole));
  }
  const auto set_value = [&](QCPAxis* axis, ZamrelSensorKind kind, const std::optional<ZamrelSpan>& view,
                             const std::optional<ZamrelSpan>& whole) {
    if (!axis) return;
    if (view) {
      axis->setRange(range_of(*view));
    } else if (const auto fit = fitted(kind, whole)) {
      axis->setRange(range_of(*fit));
    }
  };
  set_value(voltage_axis(), ZamrelSensorKind::voltage, voltage_, limits_.voltage);
  set_value(current_axis(), ZamrelSensorKind::current, current_, limits_.current);
  plot->request_redraw();
}

void ZamrelMonitorViewport::fit(const ZamrelMonitorLimits& limits) {
  limits_ = limits;
  if (limits_.time) {
    // roll_span needs the previous newest time beside the new one, so newest_ must be updated only
    // afterwards.
    if (time_) time_ = roll_span(*time_, newest_, limits_.time->upper);
    newest_ = limits_.time->upper;
  }
  apply();
}

// The limits stay, so apply() can fit at once. Dropping pan_ keeps a drag in progress from
// bringing the old view back.
void ZamrelMonitorViewport::show_whole() {
  time_.reset();
  voltage_.reset();
  current_.reset();
  pan_.reset();
  apply();
}

// Nothing is applied here: the axes keep their ranges until a later fit() brings limits.
void ZamrelMonitorViewport::reset() {
  limits_ = {};
  time_.reset();
  voltage_.reset();
  current_.reset();
  pan_.reset();
  newest_ = 0;
}

void ZamrelMonitorViewport::on_wheel(const ZamrelPlotEvent& event) {
  if (!event.inaxes || !event.x || !event.y || event.wheel_steps == 0 || !limits_.time) return;
  const double factor = wheel_zoom_factor(event.wheel_steps);
  if (event.modifiers & Qt::ControlModifier) {
    // Each value axis zooms around the value under the pointer on its own scale.
    const auto zoom_value = [&](QCPAxis* axis, ZamrelSensorKind kind, std::optional<ZamrelSpan>& view,
                                const std::optional<ZamrelSpan>& whole) {
      if (!axis || !whole) return;
      const ZamrelSpan now = span_of(axis->range());
      // The fit is taken within the current time view, so zooming out ends at the range apply()
      // would choose.
      view = zoomed(zoom_span(now, axis->pixelToCoord(*event.y), factor), fitted(kind, whole));
    };
    zoom_value(voltage_axis(), ZamrelSensorKind::voltage, voltage_, limits_.voltage);
    zoom_value(current_axis(), ZamrelSensorKind::current, current_, limits_.current);
  } else {
    const ZamrelSpan now = span_of(time_axis()->range());
    time_ = zoomed(zoom_span(now, time_axis()->pixelToCoord(*event.x), factor), whole_time());
  }
  apply();
}

void ZamrelMonitorViewport::on_press(const ZamrelPlotEvent& event) {
  if (event.button != 3 || !event.inaxes || !event.x || !event.y || !limits_.time) return;
  const auto value_span = [](QCPAxis* axis) { return axis ? span_of(axis->range()) : ZamrelSpan{}; };
  // A missing current axis saves an empty span, which on_move() reads only if current_ is set.
  pan_ = Pan{*event.x, *event.y, span_of(time_axis()->range()), value_span(voltage_axis()),
             value_span(current_axis())};
}

void ZamrelMonitorViewport::on_move(const ZamrelPlotEvent& event) {
  if (!pan_ || !(event.held & Qt::RightButton) || !event.x || !event.y) return;
  const QRect area = time_axis()->axisRect()->rect();
  if (area.width() <= 0 || area.height() <= 0) return;
  // Dragged content moves with the pointer: the view moves the other way
  // along the time axis, and with it along the value axes (whose pixels
  // grow downwards).
  const double dx = *event.x - pan_->x, dy = *event.y - pan_->y;
  // Shifts start from the pressed spans, not the last move, so repeated moves don't add up. A span
  // of 20 over 400 pixels, dragged 100 right, shifts by -5.
  time_ = shift_span(pan_->time, -dx * pan_->time.width() / area.width());
  // A value axis without its own view isn't dragged; it is fitted again to the moved time view.
  if (voltage_) voltage_ = shift_span(pan_->voltage, dy * pan_->voltage.width() / area.height());
  if (current_) current_ = shift_span(pan_->current, dy * pan_->current.width() / area.height());
  apply();
}

void ZamrelMonitorViewport::on_release(const ZamrelPlotEvent& event) {
  if (event.button == 3) pan_.reset();
}

void ZamrelMonitorViewport::on_double_click(const ZamrelPlotEvent& event) {
  if (event.button == 1 && event.inaxes) show_whole();
}
