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

}  // namespace

QCPGraph* ZamrelViView::linear_fit_line() const { return linear_fit_line_; }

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
  const double voltage = point->voltage, current = point->current;
  vi_data_.voltage.push_back(voltage);
  vi_data_.current.push_back(current);
  vi_data_.time.push_back(point->time);
  context_.table_model->append_row({point->time, voltage, current});
  plot_turn_.request();
  // The histories hold volts and milliamperes, so the points do too.
  context_.log("Point added: V=" + format_quantity(voltage, 2, u"V", u"").toStdString() +
               ", I=" + format_quantity(current, 1, u"mA", u"").toStdString());
  return Captured{*point, uuid};
}

void ZamrelViView::oriented_points(std::vector<double>& x, std::vector<double>& y) const {
  x = swap_axes_ ? vi_data_.current : vi_data_.voltage;
  y = swap_axes_ ? vi_data_.voltage : vi_data_.current;
}

void ZamrelViView::update_plot() {
  ZamrelPlotSurface* plot = context_.plot;
  if (vi_data_.voltage.empty() || !plot->scatter_vi) return;
  // In plot orientation, read in place: a long stream of presses is not
  // copied again each turn.
  const std::vector<double>& x = swap_axes_ ? vi_data_.current : vi_data_.voltage;
  const std::vector<double>& y = swap_axes_ ? vi_data_.voltage : vi_data_.current;
  QCPCurve* scatter = plot->scatter_vi;
  const std::size_t drawn = static_cast<std::size_t>(scatter->data()->size());
  // Captures only append: the curve takes the new points alone while it
  // still holds the first ones in this orientation.
  const bool extends = drawn <= x.size() &&
                       (drawn == 0 || (same_value(scatter->data()->at(static_cast<int>(drawn) - 1)->key, x[drawn - 1]) &&
                                       same_value(scatter->data()->at(static_cast<int>(drawn) - 1)->value, y[drawn - 1])));
  if (!extends) {
    scatter->setData(to_qvector(x), to_qvector(y));
  } else if (drawn < x.size()) {
    scatter->addData(QVector<double>(x.begin() + static_cast<std::ptrdiff_t>(drawn), x.end()),
                     QVector<double>(y.begin() + static_cast<std::ptrdiff_t>(drawn), y.end()));
  }
  rescale_axes(x, y);
  if (show_linear_fit_ && x.size() >= 2) update_linear_fit(x, y);
  plot->request_redraw();
}

void ZamrelViView::rescale_axes(const std::vector<double>& x, const std::vector<double>& y) {
  QCustomPlot* canvas = context_.plot->canvas;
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

bool ZamrelViView::toggle_linear_fit() {
  if (vi_data_.voltage.size() < 2) {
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
  line->setName(QString::fromStdString(linear_fit_label(*fit)));
  line->addToLegend();
  linear_fit_line_ = line;
  canvas->legend->setVisible(true);
  canvas->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  // The points are volts and milliamperes; with current on x the line is V(I).
  if (const std::optional<ZamrelSourceModel> model = source_model(*fit, swap_axes_)) context_.log(source_line(*model));
}
