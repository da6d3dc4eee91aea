#pragma once

#include <QEvent>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_view_span.h"
#include "support/driver/window_driver.h"

class QAbstractButton;
class QCPAxis;
class ZamrelDenseGraph;
struct ZamrelBoardLines;

// The Monitor graph: its layout and lines, the refresh pass that brings the
// lines up to the histories, and the viewport the user zooms and pans with
// the mouse and the keys on the canvas.
class ZamrelMonitorDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // The layout the mode gave the graph.
  QString title() const;
  // The current's axis on the right; null outside the Monitor layout.
  QCPAxis* twin_axis() const;
  // The two lines of the board `uuid`, which a click picks from; without
  // one, those of the table's board, else of the first board drawn. Null
  // outside the Monitor layout, whose V/I scatter (ZamrelViDriver::scatter)
  // replaces them, and for a board not drawn.
  ZamrelDenseGraph* voltage_line(const std::string& uuid = {}) const;
  ZamrelDenseGraph* current_line(const std::string& uuid = {}) const;
  // The boards whose lines are drawn, in the order drawn; one empty UUID
  // for the lines of no board in particular.
  std::vector<std::string> lined_boards() const;
  // The legend's entries, in order; whether it stands under the axes
  // rather than inside them.
  QStringList legend() const;
  bool legend_under_the_axes() const;

  // The check boxes of the boards drawn: their texts in UUID order, whether
  // they are shown, a board's tick, and a click on one.
  QStringList board_boxes() const;
  bool board_boxes_shown() const;
  // The buttons and check boxes the graph's group shows above the graph
  // (the boards', the stop conditions', the run files'), as they stand.
  std::vector<QAbstractButton*> controls_above_graph() const;
  bool board_drawn(const std::string& uuid) const;
  void click_board_box(const std::string& uuid);
  // A marker size given in points, in the canvas's pixels.
  double points_to_pixels(double points) const;

  // The choice beside the graph of what its horizontal axis counts: its
  // entries, whether it is shown, the entry chosen, a person's choice of
  // one; and the axis's label.
  QStringList key_axis_choices() const;
  bool key_axis_choice_shown() const;
  QString key_axis_chosen() const;
  void choose_key_axis(const QString& entry);
  QString key_axis_label() const;

  // One pass of the window's periodic refresh, as its timer runs it: it
  // changes nothing outside a run or in Button mode.
  void refresh_pass();

  // The views the user set with the mouse, while they hold: none is the
  // whole history, or the fit of a value axis to what is in view.
  std::optional<ZamrelSpan> time_view() const;
  std::optional<ZamrelSpan> voltage_view() const;
  std::optional<ZamrelSpan> current_view() const;

  // The user's hand on the canvas, its events delivered as Qt delivers them
  // (positions in canvas pixels); every part's clicks and drags go through
  // mouse(). A drag presses at `from`, moves in four equal steps to `to`
  // with the button held, and releases there.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void wheel(QPointF at, int eighths, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void drag(QPointF from, QPointF to, Qt::MouseButton button);
  void double_click(QPointF at);
  void press_key(int key);
  // Lets the window finish what the events set off, then draws the canvas
  // at once, so that pixels and coordinates agree; false when the window
  // never came to rest.
  [[nodiscard]] bool settle_and_draw();

 private:
  const ZamrelBoardLines* lines(const std::string& uuid) const;
};
