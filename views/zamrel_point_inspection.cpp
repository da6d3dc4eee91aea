#include "views/zamrel_point_inspection.h"

#include <qcustomplot.h>

#include <cmath>

#include "analysis/zamrel_hit_test.h"
#include "plot/zamrel_annotation_box.h"
#include "plot/zamrel_plot_surface.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_number_format.h"
#include "views/zamrel_view_boards.h"
#include "widgets/zamrel_flag_guard.h"

namespace {

constexpr double kHitLimit = 50.0;   // pixels from the release to the nearest point
constexpr double kMarkerPoints = 12.0;
const QColor kVoltageEdge(0x1f, 0x77, 0xb4);
const QColor kCurrentEdge(0xff, 0x7f, 0x0e);
const QColor kMonitorBoxEdge(0x33, 0x33, 0x33);

// The histories and the captured points hold volts and milliamperes,
// whatever unit the boards report in.
const QString kVoltageUnit = QStringLiteral("V");
const QString kCurrentUnit = QStringLiteral("mA");

QString value_line(const char* name, double value, const QString& unit) {
  return QString::fromLatin1(name) + QStringLiteral(" = ") + format_quantity(value, 3, unit);
}

// Where the point lies along the horizontal axis: its time, or on a charge
// or energy axis what its board had delivered by then (the voltage
// sample's key; the current sample's may differ by what flowed between them).
QString key_line(ZamrelKeyAxis axis, double key) {
  switch (axis) {
    case ZamrelKeyAxis::charge:
      return QStringLiteral("Q = ") + format_quantity(key, 3, u"mAh");
    case ZamrelKeyAxis::energy:
      return QStringLiteral("E = ") + format_quantity(key, 3, u"mWh");
    case ZamrelKeyAxis::time:
      break;
  }
  return QStringLiteral("t = ") + format_quantity(key, 2, u"s", u"");
}

}  // namespace

QCustomPlot* ZamrelPointInspection::canvas() const { return context_.plot->canvas; }

QCPGraph* ZamrelPointInspection::selected_point_marker() const { return selected_point_marker_; }
QCPGraph* ZamrelPointInspection::selected_point_marker2() const { return selected_point_marker2_; }
ZamrelAnnotationBox* ZamrelPointInspection::point_annotation() const { return point_annotation_; }

void ZamrelPointInspection::on_plot_press(const ZamrelPlotEvent& event) {
  if (event.button != 1) return;
  click_press_pos_.reset();
  if (event.x && event.y) click_press_pos_ = QPointF(*event.x, *event.y);
}

bool ZamrelPointInspection::on_plot_release(const ZamrelPlotEvent& event) {
  if (event.button != 1 || selecting_point_ || !click_press_pos_) return false;
  const QPointF press = *click_press_pos_;
  click_press_pos_.reset();
  if (!event.x || !event.y) return false;
  const double dx = *event.x - press.x(), dy = *event.y - press.y();
  if (std::sqrt(dx * dx + dy * dy) > kZamrelClickTravel) return false;  // a drag keeps the selection

  struct Target {
    QCPAbstractPlottable* object;
    QCPAxis* axis;
  };
  std::vector<Target> targets;
  std::vector<ZamrelHitCandidate> candidates;
  if (mode_ == ZamrelMode::monitor) {
    // A zoomed graph shows only the samples inside its time axis; those
    // beside it are not drawn and cannot be picked.
    const ZamrelAxisMap time = axis_map(canvas()->xAxis);
    const double shown_from = time.origin, shown_to = time.origin + time.length;
    // Board by board, each voltage before its current: ties go that way. A
    // line whose index is still being made is not drawn yet either.
    for (const ZamrelBoardLines& board : plot()->board_lines) {
      if (board.voltage && board.voltage->sample_count() > 0) {
        if (const ZamrelPointIndex* index = board.voltage->point_index()) {
          targets.push_back({board.voltage, canvas()->yAxis});
          candidates.push_back({line_points(board.voltage), time, axis_map(canvas()->yAxis), index, shown_from, shown_to});
        }
      }
      if (board.current && plot()->ax2 && board.current->sample_count() > 0) {
        if (const ZamrelPointIndex* index = board.current->point_index()) {
          targets.push_back({board.current, plot()->ax2});
          candidates.push_back({line_points(board.current), time, axis_map(plot()->ax2), index, shown_from, shown_to});
        }
      }
    }
  } else {
    for (const ZamrelBoardPoints& board : plot()->board_points) {
      if (!board.curve || board.curve->data()->isEmpty()) continue;
      targets.push_back({board.curve, canvas()->yAxis});
      candidates.push_back({curve_points(board.curve), axis_map(canvas()->xAxis), axis_map(canvas()->yAxis), nullptr});
    }
  }

  const std::optional<ZamrelHit> hit = nearest_point(candidates, *event.x, *event.y, kHitLimit);
  if (hit) {
    const ZamrelPointSpan& points = candidates[hit->candidate].points;
    const QPointF point(points.x_at(hit->index), points.y_at(hit->index));
    select_point(point, targets[hit->candidate].object, targets[hit->candidate].axis, static_cast<int>(hit->index));
  } else if (event.inaxes) {
    clear_selection();
    return true;
  }
  return false;
}

void ZamrelPointInspection::update_point_indexes() {
  // Each line's index is kept with its history's summary, which outlives
  // the line.
  for (const ZamrelBoardLines& board : plot()->board_lines) {
    if (board.voltage) board.voltage->point_index();
    if (board.current) board.current->point_index();
  }
}

std::optional<std::string> ZamrelPointInspection::board_of(const QCPAbstractPlottable* object) const {
  if (!object) return std::nullopt;
  for (const ZamrelBoardLines& board : plot()->board_lines) {
    if (board.voltage == object || board.current == object) return board.uuid;
  }
  for (const ZamrelBoardPoints& board : plot()->board_points) {
    if (board.curve == object) return board.uuid;
  }
  return std::nullopt;
}

void ZamrelPointInspection::select_point(const QPointF& point, QCPAbstractPlottable* line, QCPAxis* ax, int idx) {
  ZamrelFlagGuard guard(selecting_point_);
  try {
    remove_selection_marks();
    // A point of another board's line shows that board's rows: point k of
    // a board is row k of its table.
    const std::string uuid = board_of(line).value_or(context_.boards->table_board());
    if (!uuid.empty() && uuid != context_.boards->table_board() && context_.show_table_board) {
      context_.show_table_board(uuid);
    }
    if (mode_ == ZamrelMode::monitor) {
      mark_monitor_point(uuid, idx);
    } else if (line && ax) {
      mark_button_point(uuid, point);
    }
    // The table holds no rows of a compared run's line.
    if (idx < table_model()->rowCount() && (uuid.empty() || context_.boards->knows(uuid))) {
      select_table_row(idx);
    } else {
      // The earlier selection is gone from the plot; its row goes with it.
      deselect_table_rows();
    }
    plot()->request_redraw();
  } catch (...) {
    // A selection that cannot be drawn is left out; later clicks still work.
  }
}

bool ZamrelPointInspection::remove_selection_marks() {
  // Objects that a re-layout already took away read null and are skipped.
  const bool drawn = selected_point_marker_ || selected_point_marker2_ || point_annotation_;
  if (selected_point_marker_) canvas()->removeGraph(selected_point_marker_.data());
  if (selected_point_marker2_) canvas()->removeGraph(selected_point_marker2_.data());
  if (point_annotation_) canvas()->removeItem(point_annotation_.data());
  selected_point_marker_ = nullptr;
  selected_point_marker2_ = nullptr;
  point_annotation_ = nullptr;
  return drawn;
}

bool ZamrelPointInspection::mark_monitor_point(const std::string& uuid, int idx) {
  const ZamrelBoardLines* lines = plot()->lines_of(uuid);
  if (!lines) return false;
  const ZamrelDenseGraph* voltage_line = lines->voltage;
  const ZamrelDenseGraph* current_line = lines->current;
  if (!voltage_line || !current_line || !plot()->ax2 || idx < 0 ||
      static_cast<std::size_t>(idx) >= voltage_line->sample_count() ||
      static_cast<std::size_t>(idx) >= current_line->sample_count()) {
    return false;
  }
  const auto k = static_cast<std::size_t>(idx);
  const QCPGraphData v(voltage_line->samples()->time[k], voltage_line->samples()->value[k]);
  const QCPGraphData i(current_line->samples()->time[k], current_line->samples()->value[k]);
  const double size = plot()->points_to_pixels(kMarkerPoints);
  // A board alone has the marks it always had; of several, each board's
  // marks are in its own colours and the box names it.
  bool several = context_.boards->several();
  ZamrelBoardInk ink = context_.boards->ink(uuid);
  std::string caption = context_.boards->caption(uuid);
  // A compared run's line is named, and its marks take its dimmed colours.
  if (const std::optional<std::string> compared =
          context_.compared_caption ? context_.compared_caption(uuid) : std::nullopt) {
    several = true;
    caption = *compared;
    ink.voltage = voltage_line->pen().color();
    ink.current = current_line->pen().color();
  }
  selected_point_marker_ = add_selection_marker(canvas(), canvas()->xAxis, canvas()->yAxis, {v.key, v.value},
                                                several ? ink.voltage : kVoltageEdge, size);
  selected_point_marker2_ = add_selection_marker(canvas(), canvas()->xAxis, plot()->ax2, {i.key, i.value},
                                                 several ? ink.current : kCurrentEdge, size);
  QString text = key_line(context_.key_axis, v.key) + QLatin1Char('\n') + value_line("V", v.value, kVoltageUnit) +
                 QLatin1Char('\n') + value_line("I", i.value, kCurrentUnit);
  if (several) text = QString::fromStdString(caption) + QLatin1Char('\n') + text;
  const QPointF anchor(canvas()->xAxis->coordToPixel(v.key), canvas()->yAxis->coordToPixel(v.value));
  point_annotation_ = new ZamrelAnnotationBox(canvas(), anchor, text, kMonitorBoxEdge, canvas()->axisRect()->rect());
  return true;
}

void ZamrelPointInspection::mark_button_point(const std::string& uuid, const QPointF& point) {
  QCPCurve* scatter = plot()->points_of(uuid);
  const QColor edge = scatter ? scatter->scatterStyle().pen().color() : QColor(Qt::darkGreen);
  selected_point_marker_ =
      add_selection_marker(canvas(), canvas()->xAxis, canvas()->yAxis, point, edge, plot()->points_to_pixels(kMarkerPoints));
  const double voltage = vi_.swap_axes() ? point.y() : point.x();
  const double current = vi_.swap_axes() ? point.x() : point.y();
  QString text = value_line("V", voltage, kVoltageUnit) + QLatin1Char('\n') + value_line("I", current, kCurrentUnit);
  if (context_.boards->several()) text = QString::fromStdString(context_.boards->caption(uuid)) + QLatin1Char('\n') + text;
  const QPointF anchor(canvas()->xAxis->coordToPixel(point.x()), canvas()->yAxis->coordToPixel(point.y()));
  point_annotation_ = new ZamrelAnnotationBox(canvas(), anchor, text, edge, canvas()->axisRect()->rect());
}

void ZamrelPointInspection::clear_selection() {
  // A frame of a long run is not free: the plot is drawn again only when
  // marks left it.
  const bool removed = remove_selection_marks();
  if (data_table()) deselect_table_rows();  // the plot surface is made before the table
  if (removed) plot()->request_redraw();
}

void ZamrelPointInspection::deselect_table_rows() {
  // The connection is cut during the change so that on_table_select() does not answer a
  // deselection made by the program.
  detach_table_select();
  data_table()->clearSelection();
  attach_table_select();
}

void ZamrelPointInspection::select_table_row(int idx) {
  // An index without a row is ignored, and this includes negative ones, which pass the row count
  // test in select_point().
  if (idx < 0 || idx >= table_model()->rowCount()) return;
  const QModelIndex row = table_model()->index(idx, 0);
  detach_table_select();
  // Replaces any earlier selection with the entire row and moves the table's current index there
  // too.
  data_table()->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  data_table()->scrollTo(row);
  attach_table_select();
}

void ZamrelPointInspection::on_table_select() {
  if (selecting_point_) return;
  const QModelIndexList rows = data_table()->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  int idx = rows.first().row();
  for (const QModelIndex& row : rows) idx = std::min(idx, row.row());

  ZamrelFlagGuard guard(selecting_point_);
  try {
    remove_selection_marks();
    // The table shows its board's rows: row k is that board's point k.
    const std::string uuid = context_.boards->table_board();
    if (mode_ == ZamrelMode::monitor) {
      mark_monitor_point(uuid, idx);
    } else if (idx < static_cast<int>(vi_.points_of(uuid).voltage.size())) {
      const double v = vi_.points_of(uuid).voltage[static_cast<std::size_t>(idx)];
      const double i = vi_.points_of(uuid).current[static_cast<std::size_t>(idx)];
      mark_button_point(uuid, vi_.swap_axes() ? QPointF(i, v) : QPointF(v, i));
    }
    plot()->request_redraw();
  } catch (...) {
    // As for a click: the flag is cleared and later rows still work.
  }
}

void ZamrelPointInspection::attach_table_select() {
  // A second connection would run the handler twice for each change.
  if (table_select_connection_) return;
  // This binds to the selection model the table has now. With the receiver as context, Qt drops
  // the connection when that object is destroyed.
  table_select_connection_ = QObject::connect(data_table()->selectionModel(), &QItemSelectionModel::selectionChanged,
                                              context_.receiver, [this] { on_table_select(); });
}

void ZamrelPointInspection::detach_table_select() {
  // Qt accepts an empty handle here, so detaching twice in a row does no harm.
  QObject::disconnect(table_select_connection_);
  table_select_connection_ = {};
}
