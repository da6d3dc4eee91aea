#include "support/driver/inspection_driver.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>

#include "app/zamrel_app.h"
#include "plot/zamrel_annotation_box.h"
#include "plot/zamrel_dense_graph.h"
#include "table/zamrel_sample_table.h"

ZamrelDenseGraph* ZamrelInspectionDriver::voltage_line() const { return app().plot->line_voltage; }
ZamrelDenseGraph* ZamrelInspectionDriver::current_line() const { return app().plot->line_current; }

QPointF ZamrelInspectionDriver::pixel_of(QCPAbstractPlottable* object, double key, double value) {
  return {object->keyAxis()->coordToPixel(key), object->valueAxis()->coordToPixel(value)};
}

QPointF ZamrelInspectionDriver::voltage_pixel(int k) const {
  const QCPGraphData p = voltage_line()->sample(static_cast<std::size_t>(k));
  return pixel_of(voltage_line(), p.key, p.value);
}

QPointF ZamrelInspectionDriver::current_pixel(int k) const {
  const QCPGraphData p = current_line()->sample(static_cast<std::size_t>(k));
  return pixel_of(current_line(), p.key, p.value);
}

QPointF ZamrelInspectionDriver::scatter_pixel(int k) const {
  QCPCurve* scatter = app().plot->scatter_vi;
  auto p = scatter->data()->at(k);
  return pixel_of(scatter, p->key, p->value);
}

void ZamrelInspectionDriver::mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button) {
  QCustomPlot* canvas = driver().widgets().canvas;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(canvas, &event);
}

void ZamrelInspectionDriver::click(const QPointF& press, std::optional<QPointF> release, Qt::MouseButton button) {
  mouse(QEvent::MouseButtonPress, press, button);
  mouse(QEvent::MouseButtonRelease, release.value_or(press), button);
}

QCPGraph* ZamrelInspectionDriver::marker() const { return app().point_inspection.selected_point_marker; }
QCPGraph* ZamrelInspectionDriver::current_line_marker() const { return app().point_inspection.selected_point_marker2; }
ZamrelAnnotationBox* ZamrelInspectionDriver::annotation() const { return app().point_inspection.point_annotation; }

bool ZamrelInspectionDriver::nothing_marked() const { return !marker() && !current_line_marker() && !annotation(); }

bool ZamrelInspectionDriver::selecting() const { return app().point_inspection.selecting; }
void ZamrelInspectionDriver::set_selecting(bool selecting) { app().point_inspection.selecting = selecting; }

std::vector<int> ZamrelInspectionDriver::selected_rows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : driver().widgets().data_table->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  return rows;
}

void ZamrelInspectionDriver::select_table_row(int row) { app()._select_table_row(row); }
void ZamrelInspectionDriver::clear_selection() { app()._clear_point_selection(); }

void ZamrelInspectionDriver::show_units(const QString& voltage, const QString& current) {
  app().voltage_unit_var.set(voltage);
  app().current_unit_var.set(current);
}

void ZamrelInspectionDriver::refresh_pass() { app()._plot_refresh_pass(); }
