/*
 * Turns data points into canvas pixels, sends clicks there and reads the markers and box that
 * result. Lines and scatter come from the Monitor and V/I drivers, and mouse events go out through
 * the Monitor driver. A pixel is right only for the axis ranges and layout at the time of the
 * call, so it should be taken after the canvas has been laid out and drawn.
 */
#include "support/driver/inspection_driver.h"

#include <qcustomplot.h>

#include "app/zamrel_app.h"
#include "app/zamrel_view_control.h"
#include "app/zamrel_live_panel.h"
#include "plot/zamrel_annotation_box.h"
#include "plot/zamrel_dense_graph.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/vi_driver.h"

QPointF ZamrelInspectionDriver::pixel_of(QCPAbstractPlottable* object, double key, double value) {
  // The key gives x and the value gives y, which fits a plottable whose key axis is horizontal.
  return {object->keyAxis()->coordToPixel(key), object->valueAxis()->coordToPixel(value)};
}

QPointF ZamrelInspectionDriver::voltage_pixel(int k) const {
  ZamrelDenseGraph* line = ZamrelMonitorDriver(driver()).voltage_line();
  // A line must be drawn and hold a sample k, as neither is checked here.
  const QCPGraphData p = line->sample(static_cast<std::size_t>(k));
  return pixel_of(line, p.key, p.value);
}

QPointF ZamrelInspectionDriver::current_pixel(int k) const {
  ZamrelDenseGraph* line = ZamrelMonitorDriver(driver()).current_line();
  const QCPGraphData p = line->sample(static_cast<std::size_t>(k));
  return pixel_of(line, p.key, p.value);
}

QPointF ZamrelInspectionDriver::scatter_pixel(int k) const {
  QCPCurve* scatter = ZamrelViDriver(driver()).scatter();
  // k must be below the number of points: at() bounds a larger k to the end iterator, which must
  // not be read.
  auto p = scatter->data()->at(k);
  return pixel_of(scatter, p->key, p->value);
}

void ZamrelInspectionDriver::mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button) {
  // Qt reports the buttons still down after an event, so a release carries none while a press
  // carries its own button.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  ZamrelMonitorDriver(driver()).mouse(type, at, button, held);
}

void ZamrelInspectionDriver::click(const QPointF& press, std::optional<QPointF> release, Qt::MouseButton button) {
  mouse(QEvent::MouseButtonPress, press, button);
  // Without a release point the button comes up where it went down; a different point is reached
  // with no move event in between.
  mouse(QEvent::MouseButtonRelease, release.value_or(press), button);
}

QCPGraph* ZamrelInspectionDriver::marker() const { return views().point_inspection().selected_point_marker(); }
QCPGraph* ZamrelInspectionDriver::current_line_marker() const { return views().point_inspection().selected_point_marker2(); }
ZamrelAnnotationBox* ZamrelInspectionDriver::annotation() const { return views().point_inspection().point_annotation(); }

bool ZamrelInspectionDriver::nothing_marked() const { return !marker() && !current_line_marker() && !annotation(); }

bool ZamrelInspectionDriver::selecting() const { return views().point_inspection().selecting_point(); }
void ZamrelInspectionDriver::set_selecting(bool selecting) { views().point_inspection().set_selecting_point(selecting); }

void ZamrelInspectionDriver::select_table_row(int row) { views()._select_table_row(row); }
void ZamrelInspectionDriver::clear_selection() { views()._clear_point_selection(); }

void ZamrelInspectionDriver::show_units(const QString& voltage, const QString& current) {
  app().live_panel().show_voltage_unit(voltage);
  app().live_panel().show_current_unit(current);
}
