#include <qcustomplot.h>

#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/zamrel_app.h"
#include "widgets/zamrel_theme.h"
#include "texts/zamrel_number_format.h"
#include "analysis/zamrel_linear_fit.h"
#include "samples/zamrel_capture_point.h"
#include "plot/zamrel_axis_range.h"
#include "table/zamrel_table_model.h"

namespace {

constexpr int kFitPoints = 100;
const QColor kFitRed(0xff, 0x00, 0x00);
constexpr double kFitWidth = 2.0;

QVector<double> to_qvector(const std::vector<double>& v) { return QVector<double>(v.begin(), v.end()); }

// Equal, with a value that is not a number equal to itself.
bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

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

void ZamrelApp::on_button_press() {
  if (mode != "button") return;
  // A press still queued when the run ended belongs to no run.
  if (!is_running) return;
  SensorPtr v_sensor = serial_manager->get_voltage_sensor();
  SensorPtr i_sensor = serial_manager->get_current_sensor();
  if (!v_sensor || !i_sensor) {
    log("[ERROR] Need both Voltage and Current sensors!");
    return;
  }
  const std::optional<ZamrelCapturedPoint> point = capture_point(*serial_manager, v_sensor, i_sensor);
  if (!point) {
    log("[ERROR] Not enough samples collected");
    return;
  }
  const double voltage = point->voltage, current = point->current;
  vi_data.voltage.push_back(voltage);
  vi_data.current.push_back(current);
  vi_data.time.push_back(point->time);
  table_model->append_row({point->time, voltage, current});
  button_plot_turn_.request();
  // The histories hold volts and milliamperes, so the points do too.
  log("Point added: V=" + format_fixed(voltage, 2).toStdString() + "V, I=" + format_fixed(current, 1).toStdString() +
      "mA");
}

void ZamrelApp::_oriented_points(std::vector<double>& x, std::vector<double>& y) const {
  x = swap_axes ? vi_data.current : vi_data.voltage;
  y = swap_axes ? vi_data.voltage : vi_data.current;
}

void ZamrelApp::_update_button_plot() {
  if (vi_data.voltage.empty() || !plot->scatter_vi) return;
  // In plot orientation, read in place: a long stream of presses is not
  // copied again each turn.
  const std::vector<double>& x = swap_axes ? vi_data.current : vi_data.voltage;
  const std::vector<double>& y = swap_axes ? vi_data.voltage : vi_data.current;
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
  _rescale_button_axes(x, y);
  if (show_linear_fit && x.size() >= 2) _update_linear_fit(x, y);
  plot->request_redraw();
}

void ZamrelApp::_rescale_button_axes(const std::vector<double>& x, const std::vector<double>& y) {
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

void ZamrelApp::_on_swap_axes_change() {
  _clear_point_selection();
  _remove_fit_line();
  _init_plot();
  _update_button_plot();
}

void ZamrelApp::_toggle_linear_fit() {
  if (mode != "button") return;
  if (vi_data.voltage.size() < 2) {
    log("[WARNING] Need at least 2 points for linear fit");
    return;
  }
  show_linear_fit = !show_linear_fit;
  if (show_linear_fit) {
    std::vector<double> x, y;
    _oriented_points(x, y);
    _update_linear_fit(x, y);
    set_button_style(linear_fit_btn, "warning");
  } else {
    _remove_fit_line();
    set_button_style(linear_fit_btn, "warning-outline");
    canvas->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  }
  plot->request_redraw();
}

void ZamrelApp::_remove_fit_line() {
  // A re-layout may have taken it already; the pointer then reads null.
  if (linear_fit_line) canvas->removeGraph(linear_fit_line.data());
  linear_fit_line = nullptr;
}

void ZamrelApp::_update_linear_fit(const std::vector<double>& x_data, const std::vector<double>& y_data) {
  if (x_data.size() < 2) return;
  _remove_fit_line();
  const std::optional<ZamrelLinearFit> fit = fit_linear(x_data, y_data);
  if (!fit) {
    // No line is better than a wrong one; the points stay as they are.
    log("[WARNING] No linear fit: the points need two different x values and finite readings");
    return;
  }
  std::vector<double> x, y;
  linear_fit_curve(*fit, kFitPoints, x, y);
  QCPGraph* line = canvas->addGraph(canvas->xAxis, canvas->yAxis);
  line->setLayer(QStringLiteral("main"));
  line->setPen(QPen(kFitRed, kFitWidth));
  line->setLineStyle(QCPGraph::lsLine);
  line->setData(to_qvector(x), to_qvector(y), true);
  line->setName(QString::fromStdString(linear_fit_label(*fit)));
  line->addToLegend();
  linear_fit_line = line;
  canvas->legend->setVisible(true);
  canvas->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}
