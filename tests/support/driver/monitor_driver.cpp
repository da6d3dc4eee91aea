/*
 * Reads the Monitor graph's lines, legend, axes and viewport, and sends the canvas synthetic
 * mouse, wheel and key events. Clicks and drags are built from mouse(), which delivers each event
 * synchronously, so its handlers have run when the call returns. Drawing may lag behind them: call
 * settle_and_draw() before turning coordinates into pixels.
 */
#include "support/driver/monitor_driver.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMainWindow>

#include "app/zamrel_view_control.h"
#include "plot/zamrel_plot_surface.h"
#include "support/settle_events.h"

QString ZamrelMonitorDriver::title() const { return views().plot().title->text(); }
QCPAxis* ZamrelMonitorDriver::twin_axis() const { return views().plot().ax2; }
const ZamrelBoardLines* ZamrelMonitorDriver::lines(const std::string& uuid) const {
  const ZamrelPlotSurface& plot = views().plot();
  // The board asked for comes first, then the table's board, then the first one drawn. The pointer
  // leads into the plot's own list, so it should not be kept across a change of the boards drawn.
  if (const ZamrelBoardLines* own = plot.lines_of(uuid)) return own;
  if (const ZamrelBoardLines* table = plot.lines_of(views().boards().table_board())) return table;
  return plot.board_lines.empty() ? nullptr : &plot.board_lines.front();
}

ZamrelDenseGraph* ZamrelMonitorDriver::voltage_line(const std::string& uuid) const {
  // The fallback serves only an empty UUID; a named board that is not drawn must give null, not
  // another board's line.
  const ZamrelBoardLines* board = uuid.empty() ? lines(uuid) : views().plot().lines_of(uuid);
  return board ? board->voltage.data() : nullptr;
}

ZamrelDenseGraph* ZamrelMonitorDriver::current_line(const std::string& uuid) const {
  const ZamrelBoardLines* board = uuid.empty() ? lines(uuid) : views().plot().lines_of(uuid);
  return board ? board->current.data() : nullptr;
}

std::vector<std::string> ZamrelMonitorDriver::lined_boards() const {
  std::vector<std::string> out;
  for (const ZamrelBoardLines& board : views().plot().board_lines) out.push_back(board.uuid);
  return out;
}

QStringList ZamrelMonitorDriver::legend() const {
  QStringList out;
  QCPLegend* legend = views().canvas()->legend;
  for (int k = 0; k < legend->itemCount(); ++k) {
    // Legend items that do not stand for a plottable fail the cast and are left out.
    if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(k))) out << item->plottable()->name();
  }
  return out;
}

bool ZamrelMonitorDriver::legend_under_the_axes() const {
  const QCPLegend* legend = views().canvas()->legend;
  // QCustomPlot places the legend in the axis rect's inset layout by default, so any other layout
  // means it was moved out.
  return legend->layout() != views().canvas()->axisRect()->insetLayout();
}

QStringList ZamrelMonitorDriver::board_boxes() const {
  QStringList out;
  for (const std::string& uuid : views().boards().uuids()) {
    // A board without a check box is skipped, so this can be shorter than the list of UUIDs.
    if (const QCheckBox* box = views().board_check_box(uuid)) out << box->text();
  }
  return out;
}

std::vector<QAbstractButton*> ZamrelMonitorDriver::controls_above_graph() const {
  std::vector<QAbstractButton*> out;
  const QWidget* canvas = views().canvas();
  for (QAbstractButton* button : views().graph_frame()->findChildren<QAbstractButton*>()) {
    // isVisibleTo() asks whether the button would show if the window did, so the answer holds for
    // a window never put on screen. Buttons that are children of the canvas lie on the graph, not
    // above it.
    if (button->isVisibleTo(driver().window()) && !canvas->isAncestorOf(button)) out.push_back(button);
  }
  return out;
}

bool ZamrelMonitorDriver::board_boxes_shown() const { return views().boards_bar()->isVisibleTo(driver().window()); }

bool ZamrelMonitorDriver::board_drawn(const std::string& uuid) const {
  const QCheckBox* box = views().board_check_box(uuid);
  return box && box->isChecked();
}

void ZamrelMonitorDriver::click_board_box(const std::string& uuid) {
  if (QCheckBox* box = views().board_check_box(uuid)) box->click();
}
double ZamrelMonitorDriver::points_to_pixels(double points) const { return views().plot().points_to_pixels(points); }

QStringList ZamrelMonitorDriver::key_axis_choices() const {
  QStringList out;
  const QComboBox* box = views().key_axis_box();
  for (int k = 0; k < box->count(); ++k) out << box->itemText(k);
  return out;
}

bool ZamrelMonitorDriver::key_axis_choice_shown() const { return views().key_axis_box()->isVisibleTo(driver().window()); }
QString ZamrelMonitorDriver::key_axis_chosen() const { return views().key_axis_box()->currentText(); }

void ZamrelMonitorDriver::choose_key_axis(const QString& entry) {
  QComboBox* box = views().key_axis_box();
  const int index = box->findText(entry);
  // An entry that is not in the list leaves the choice as it was.
  if (index < 0) return;
  box->setCurrentIndex(index);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so it is
  // emitted by hand to reach handlers that listen for it.
  emit box->activated(index);
}

QString ZamrelMonitorDriver::key_axis_label() const { return views().canvas()->xAxis->label(); }

void ZamrelMonitorDriver::refresh_pass() { views()._plot_refresh_pass(); }

std::optional<ZamrelSpan> ZamrelMonitorDriver::time_view() const { return views().monitor_view().viewport().time_view(); }
std::optional<ZamrelSpan> ZamrelMonitorDriver::voltage_view() const {
  return views().monitor_view().viewport().voltage_view();
}
std::optional<ZamrelSpan> ZamrelMonitorDriver::current_view() const {
  return views().monitor_view().viewport().current_view();
}

void ZamrelMonitorDriver::mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                                Qt::KeyboardModifiers modifiers) {
  QCustomPlot* canvas = driver().widgets().canvas;
  // The event needs the global position as well as the local one, and both must name the same
  // spot.
  QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(canvas, &event);
}

void ZamrelMonitorDriver::wheel(QPointF at, int eighths, Qt::KeyboardModifiers modifiers) {
  QCustomPlot* canvas = driver().widgets().canvas;
  // The empty point is the pixel delta and the next one the angle delta, in eighths of a degree:
  // 120 is 15 degrees, one notch of a common wheel.
  QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &event);
}

void ZamrelMonitorDriver::drag(QPointF from, QPointF to, Qt::MouseButton button) {
  mouse(QEvent::MouseButtonPress, from, button, button);
  for (int step = 1; step <= 4; ++step) {
    // A move names no button as its cause and carries the pressed one as held. From x = 100 to x =
    // 180 the moves land on 120, 140, 160 and 180, so the last is already at the release point.
    mouse(QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::NoButton, button);
  }
  mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

void ZamrelMonitorDriver::double_click(QPointF at) {
  mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  // Qt sends the double click in place of a second press, after a full first click, so handlers
  // for single clicks see the first pair too.
  mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void ZamrelMonitorDriver::press_key(int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(driver().widgets().canvas, &event);
}

bool ZamrelMonitorDriver::settle_and_draw() {
  // Nothing is drawn if events keep coming, so pixels must not be relied on after false.
  if (!settle_events()) return false;
  // An immediate refresh repaints before returning instead of queueing the paint for the event
  // loop.
  driver().widgets().canvas->replot(QCustomPlot::rpImmediateRefresh);
  return true;
}
