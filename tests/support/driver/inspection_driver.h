#pragma once

#include <QEvent>
#include <QPointF>
#include <QString>
#include <optional>

#include "support/driver/window_driver.h"

class QCPAbstractPlottable;
class QCPGraph;
class ZamrelAnnotationBox;

// Point inspection as a test does it: clicks on the canvas near a point of a
// line (ZamrelMonitorDriver) or of the scatter (ZamrelViDriver), and what
// they leave: the marked point, its markers and the box of its values. The
// table row it selects is the table's (ZamrelTableDriver::selected_rows).
class ZamrelInspectionDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // Where the point (key, value) of a drawn object lies on the canvas, in pixels.
  static QPointF pixel_of(QCPAbstractPlottable* object, double key, double value);
  // Where sample k of a Monitor line, or captured point k of the scatter, is drawn.
  QPointF voltage_pixel(int k) const;
  QPointF current_pixel(int k) const;
  QPointF scatter_pixel(int k) const;

  // One event of the left, middle or right button at a pixel of the canvas,
  // the button held except on its release.
  void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button);
  // A press and a release of `button` (the release where it was pressed unless given).
  void click(const QPointF& press, std::optional<QPointF> release = std::nullopt,
             Qt::MouseButton button = Qt::LeftButton);

  // The marker of the selected point, on the voltage line in Monitor mode
  // or on the scatter in Button mode; null while nothing is marked.
  QCPGraph* marker() const;
  // Its twin on the current line in Monitor mode; null otherwise.
  QCPGraph* current_line_marker() const;
  // The box of the selected point's values; null while nothing is marked.
  ZamrelAnnotationBox* annotation() const;
  // No marker and no box.
  bool nothing_marked() const;

  // A selection is being drawn: clicks and the table's handler wait. Set by
  // hand to stand in the middle of one.
  bool selecting() const;
  void set_selecting(bool selecting);

  // The program's own choice of a table row, as a selection on the plot
  // makes it: the table's handler does not run, the marks stay.
  void select_table_row(int row);
  // Takes the marks and the table's selection away.
  void clear_selection();

  // The units the live panel shows, as when the boards report their own.
  void show_units(const QString& voltage, const QString& current);
};
