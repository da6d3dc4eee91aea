// A line of arbitrary readings through the axis scaling and a painted
// frame: every value the parser can accept (any finite double, however
// large, small or close to its neighbours) draws in bounded time, on axes
// the plot accepts, with every sample in a pixel column.
#include <qcustomplot.h>

#include <QApplication>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "plot/zamrel_axis_range.h"
#include "plot/zamrel_dense_graph.h"

namespace {

struct Canvas {
  Canvas() {
    plot.resize(320, 200);
    line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
    line->setPen(QPen(Qt::blue, 1.5));
    line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::blue, Qt::blue, 5.56));
  }
  QCustomPlot plot;
  ZamrelDenseGraph* line;
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// The first double is the time step between samples, the rest the readings;
// both are taken as the raw bits of a double, and only finite ones count.
// Times come from a clock in seconds: steps up to a thousand seconds cover
// them, down to equal times for samples of one pass.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_dense_graph";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  static Canvas canvas;
  std::vector<double> numbers;
  for (std::size_t at = 0; at + sizeof(double) <= size; at += sizeof(double)) {
    double v;
    std::memcpy(&v, data + at, sizeof v);
    if (std::isfinite(v)) numbers.push_back(v);
  }
  if (numbers.size() < 2) return 0;
  const double step = std::min(std::abs(numbers[0]), 1000.0);
  QVector<double> keys, values;
  double lo = numbers[1], hi = numbers[1];
  // Times as the data thread takes them: never decreasing.
  for (std::size_t k = 1; k < numbers.size(); ++k) {
    keys << step * static_cast<double>(k - 1);
    values << numbers[k];
    lo = std::min(lo, numbers[k]);
    hi = std::max(hi, numbers[k]);
  }

  const QCPRange x = zamrel_axis_range(keys.first(), keys.last());
  const QCPRange y = zamrel_axis_range(lo, hi);
  check(QCPRange::validRange(x) && QCPRange::validRange(y));
  canvas.plot.xAxis->setRange(x);
  canvas.plot.yAxis->setRange(y);
  auto history = std::make_shared<DataHistory>();
  for (int k = 0; k < keys.size(); ++k) {
    history->time.push_back(keys[k]);
    history->value.push_back(values[k]);
  }
  canvas.line->set_samples(history);
  canvas.plot.replot();
  const QPixmap frame = canvas.plot.toPixmap(320, 200);
  check(!frame.isNull());

  int samples = 0;
  for (const ZamrelDenseGraph::Column& c : canvas.line->pixel_columns()) {
    check(c.count > 0 && std::isfinite(c.y_top) && std::isfinite(c.y_bottom) && c.y_top <= c.y_bottom);
    samples += c.count;
  }
  check(samples == values.size());
  return 0;
}
