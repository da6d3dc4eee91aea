#include "views/zamrel_vi_view.h"

#include <qcustomplot.h>

#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/zamrel_linear_fit.h"
#include "analysis/zamrel_source_model.h"
#include "plot/zamrel_axis_range.h"
#include "plot/zamrel_plot_surface.h"
#include "samples/zamrel_link_reader.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "views/zamrel_board_line.h"
#include "views/zamrel_view_boards.h"

namespace {

constexpr int kFitPoints = 100;
const QColor kFitRed(0xff, 0x00, 0x00);
constexpr double kFitWidth = 2.0;

QVector<double> to_qvector(const std::vector<double>& v) { return QVector<double>(v.begin(), v.end()); }

// Equal, with a value that is not a number equal to itself.
bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A value with its standard error when there is one: "4.1203 ± 0.0021 V".
std::string with_error(double value, const std::optional<double>& error, int decimals, const char* unit) {
  std::string text = format_number(value, decimals).toStdString();
  if (error) text += " \u00b1 " + format_number(*error, decimals).toStdString();
  return text + " " + unit;
}

// The line read as a source: "Source: Voc = 4.1203 ± 0.0021 V, R = 1.962 ± 0.011 Ω".
std::string source_line(const ZamrelSourceModel& model) {
  return get_text("source_reading") + " Voc = " + with_error(model.open_circuit_volts, model.open_circuit_error, 4, "V") +
         ", R = " + with_error(model.internal_ohms, model.internal_error, 3, "\u03a9");
}

// The smallest and largest of the values added.
struct Limits {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return lo > hi; }
};

// Extends `curve` with the points beyond those it draws, or sets them all
// when it no longer holds the first ones in this orientation.
void draw_points(QCPCurve* curve, const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t drawn = static_cast<std::size_t>(curve->data()->size());
  // Captures only append: the curve takes the new points alone while it
  // still holds the first ones in this orientation.
  const bool extends = drawn <= x.size() &&
                       (drawn == 0 || (same_value(curve->data()->at(static_cast<int>(drawn) - 1)->key, x[drawn - 1]) &&
                                       same_value(curve->data()->at(static_cast<int>(drawn) - 1)->value, y[drawn - 1])));
  if (!extends) {
    curve->setData(to_qvector(x), to_qvector(y));
  } else if (drawn < x.size()) {
    curve->addData(QVector<double>(x.begin() + static_cast<std::ptrdiff_t>(drawn), x.end()),
                   QVector<double>(y.begin() + static_cast<std::ptrdiff_t>(drawn), y.end()));
  }
}

void append_point(ViData& data, double voltage, double current, double time, const std::string& board) {
  data.voltage.push_back(voltage);
  data.current.push_back(current);
  data.time.push_back(time);
  data.board.push_back(board);
}

}  // namespace

QCPGraph* ZamrelViView::linear_fit_line() const { return linear_fit_line_; }

const ViData& ZamrelViView::points_of(const std::string& uuid) const {
  const auto it = by_board_.find(uuid);
  return it == by_board_.end() ? none_ : it->second;
}

std::vector<std::string> ZamrelViView::boards_with_points() const {
  std::vector<std::string> out;
  for (const auto& entry : by_board_) {
    if (!entry.second.voltage.empty()) out.push_back(entry.first);
  }
  return out;
}

void ZamrelViView::replace_points(ViData points) {
  vi_data_ = std::move(points);
  vi_data_.board.resize(vi_data_.voltage.size());
  by_board_.clear();
  for (std::size_t k = 0; k < vi_data_.voltage.size(); ++k) {
    const double time = k < vi_data_.time.size() ? vi_data_.time[k] : 0.0;
    append_point(by_board_[vi_data_.board[k]], vi_data_.voltage[k], vi_data_.current[k], time, vi_data_.board[k]);
  }
}

std::optional<ZamrelViView::Captured> ZamrelViView::capture(const std::string& uuid) {
  ZamrelLinkReader& link = *context_.link;
  const std::optional<ZamrelBoard> board = link.board(uuid);
  if (!board || !board->voltage_sensor() || !board->current_sensor()) {
    context_.log("[ERROR] Need both Voltage and Current sensors!");
    return std::nullopt;
  }
  const std::optional<ZamrelCapturedPoint> point = link.capture(uuid);
  if (!point) {
    context_.log("[ERROR] Not enough samples collected");
    return std::nullopt;
  }
  ZamrelViewBoards& boards = *context_.boards;
  const std::string table_board = boards.table_board();
  const bool new_board = boards.note({uuid});
  const double voltage = point->voltage, current = point->current;
  append_point(vi_data_, voltage, current, point->time, uuid);
  append_point(by_board_[uuid], voltage, current, point->time, uuid);
  // The table lists its board's points only: row k is that board's point k.
  if (uuid == boards.table_board()) context_.table_model->append_row({point->time, voltage, current});
  plot_turn_.request();
  // The histories hold volts and milliamperes, so the points do too.
  const std::string from = boards.several() ? " from " + boards.caption(uuid) : std::string();
  context_.log("Point added" + from + ": V=" + format_quantity(voltage, 2, u"V", u"").toStdString() +
               ", I=" + format_quantity(current, 1, u"mA", u"").toStdString());
  // A board first seen at its press: the window's board controls follow.
  if (new_board && context_.boards_changed) context_.boards_changed(table_board);
  return Captured{*point, uuid};
}

void ZamrelViView::oriented_points(std::vector<double>& x, std::vector<double>& y) const {
  const ViData& points = points_of(context_.boards->table_board());
  x = swap_axes_ ? points.current : points.voltage;
  y = swap_axes_ ? points.voltage : points.current;
}

void ZamrelViView::update_plot() {
  ZamrelPlotSurface* plot = context_.plot;
  // Outside the Button layout there are no points to draw on.
  if (vi_data_.voltage.empty() || plot->board_points.empty()) return;
  const ZamrelViewBoards& boards = *context_.boards;
  std::vector<ZamrelPointsLook> looks;
  for (const std::string& uuid : boards_with_points()) {
    const QString name = boards.several() ? ZamrelPlotSurface::plot_string(boards.caption(uuid) + " V/I")
                                          : QStringLiteral("V/I");
    looks.push_back({uuid, name, boards.ink(uuid).points});
  }
  plot->set_board_points(looks);
  // In plot orientation, read in place: a long stream of presses is not
  // copied again each turn.
  for (const ZamrelPointsLook& look : looks) {
    const ViData& points = points_of(look.uuid);
    draw_points(plot->points_of(look.uuid), swap_axes_ ? points.current : points.voltage,
                swap_axes_ ? points.voltage : points.current);
  }
  rescale_axes();
  const ViData& fitted = points_of(boards.table_board());
  if (show_linear_fit_ && fitted.voltage.size() >= 2) {
    update_linear_fit(swap_axes_ ? fitted.current : fitted.voltage, swap_axes_ ? fitted.voltage : fitted.current);
  }
  plot->request_redraw();
}

void ZamrelViView::rescale_axes() {
  QCustomPlot* canvas = context_.plot->canvas;
  const std::vector<double>& x = swap_axes_ ? vi_data_.current : vi_data_.voltage;
  const std::vector<double>& y = swap_axes_ ? vi_data_.voltage : vi_data_.current;
  Limits x_limits, y_limits;
  for (std::size_t k = 0; k < x.size(); ++k) {
    // A point with a non-finite value is not drawn, so it sets no limits.
    if (!std::isfinite(x[k]) || !std::isfinite(y[k])) continue;
    x_limits.add(x[k]);
    y_limits.add(y[k]);
  }
  if (x_limits.empty()) return;
  canvas->xAxis->setRange(zamrel_axis_range(x_limits.lo, x_limits.hi));
  canvas->yAxis->setRange(zamrel_axis_range(y_limits.lo, y_limits.hi));
}

std::string ZamrelViView::fit_board_caption() const {
  if (boards_with_points().size() < 2) return std::string();
  return context_.boards->caption(context_.boards->table_board());
}

bool ZamrelViView::toggle_linear_fit() {
  if (points_of(context_.boards->table_board()).voltage.size() < 2) {
    context_.log("[WARNING] Need at least 2 points for linear fit");
    return false;
  }
  show_linear_fit_ = !show_linear_fit_;
  if (show_linear_fit_) {
    std::vector<double> x, y;
    oriented_points(x, y);
    update_linear_fit(x, y);
  } else {
    remove_fit_line();
    context_.plot->canvas->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  }
  context_.plot->request_redraw();
  return true;
}

void ZamrelViView::remove_fit_line() {
  // A re-layout may have taken it already; the pointer then reads null.
  if (linear_fit_line_) context_.plot->canvas->removeGraph(linear_fit_line_.data());
  linear_fit_line_ = nullptr;
}

void ZamrelViView::forget_fit() {
  show_linear_fit_ = false;
  linear_fit_line_ = nullptr;
}

void ZamrelViView::reset() {
  vi_data_ = ViData{};
  by_board_.clear();
  show_linear_fit_ = false;
  if (linear_fit_line_) {
    try {
      context_.plot->canvas->removeGraph(linear_fit_line_.data());
    } catch (...) {
    }
  }
  linear_fit_line_ = nullptr;
}

void ZamrelViView::update_linear_fit(const std::vector<double>& x_data, const std::vector<double>& y_data) {
  if (x_data.size() < 2) return;
  remove_fit_line();
  const std::optional<ZamrelLinearFit> fit = fit_linear(x_data, y_data);
  if (!fit) {
    // No line is better than a wrong one; the points stay as they are.
    context_.log("[WARNING] No linear fit: the points need two different x values and finite readings");
    return;
  }
  std::vector<double> x, y;
  linear_fit_curve(*fit, kFitPoints, x, y);
  QCustomPlot* canvas = context_.plot->canvas;
  QCPGraph* line = canvas->addGraph(canvas->xAxis, canvas->yAxis);
  line->setLayer(QStringLiteral("main"));
  line->setPen(QPen(kFitRed, kFitWidth));
  line->setLineStyle(QCPGraph::lsLine);
  line->setData(to_qvector(x), to_qvector(y), true);
  // Drawn on the plot, left to right in either language: "A1: y = ...".
  const std::string board = fit_board_caption();
  const std::string label = linear_fit_label(*fit);
  line->setName(QString::fromStdString(board.empty() ? label : board + ": " + label));
  line->addToLegend();
  linear_fit_line_ = line;
  canvas->legend->setVisible(true);
  canvas->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  // The points are volts and milliamperes; with current on x the line is V(I).
  if (const std::optional<ZamrelSourceModel> model = source_model(*fit, swap_axes_)) {
    const std::string board = fit_board_caption();
    context_.log(board.empty() ? source_line(*model) : line_naming_board(board, source_line(*model)));
  }
}
