#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plot/zamrel_dense_graph.h"

namespace {

const QColor kBlue(0, 0, 255);

// One dense line in the Monitor view's look on a plain white plot.
struct LinePlot {
  LinePlot(const std::vector<double>& values, bool markers) {
    plot.resize(400, 300);
    plot.setBackground(Qt::white);
    plot.xAxis->grid()->setVisible(false);
    plot.yAxis->grid()->setVisible(false);
    line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
    line->setPen(QPen(kBlue, 1.5));
    if (markers) line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kBlue, kBlue, 5.56));
    for (std::size_t k = 0; k < values.size(); ++k) {
      samples->time.push_back(static_cast<double>(k));
      samples->value.push_back(values[k]);
    }
    line->set_samples(samples);
    plot.xAxis->setRange(-0.02 * values.size(), 1.02 * values.size());
    plot.yAxis->setRange(-1.2, 1.2);
    plot.replot();
  }
  // The plot as drawn into an image at `scale` device pixels per plot pixel.
  QImage render(double scale) { return plot.toPixmap(plot.width(), plot.height(), scale).toImage(); }
  QCustomPlot plot;
  ZamrelDenseGraph* line;
  std::shared_ptr<DataHistory> samples = std::make_shared<DataHistory>();
};

// Drawn by the line: clearly more blue than grey (axes and text are grey or black).
bool inked(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return false;
  const QColor c = image.pixelColor(x, y);
  return c.blue() - c.red() > 60;
}

bool inked_near(const QImage& image, double x, double y, int reach) {
  for (int dx = -reach; dx <= reach; ++dx)
    for (int dy = -reach; dy <= reach; ++dy)
      if (inked(image, static_cast<int>(std::floor(x)) + dx, static_cast<int>(std::floor(y)) + dy)) return true;
  return false;
}

struct Case {
  const char* name;
  int samples;
  bool noisy;
  bool markers;
  double scale;  // 1 on the screen, 3 in a saved image
  // Zoomed into the middle of the line, the samples going beyond the axes
  // on every side: nothing may be drawn along the plot's edges for them.
  bool zoomed = false;
};

class DenseGraphPicture : public ::testing::TestWithParam<Case> {};

// Every sample is on the picture, and nothing is drawn farther from the
// samples than a marker (or the pen) reaches: each pixel column shows the
// extremes of its samples, and only them.
TEST_P(DenseGraphPicture, ShowsEverySampleAndNothingBeyondThem) {
  const Case& c = GetParam();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> values;
  for (int k = 0; k < c.samples; ++k) {
    values.push_back(c.noisy ? unit(rng) : std::sin(k * 6.0 / c.samples) * 0.9 + 0.01 * unit(rng));
  }
  // Lone extremes that a sampled line would lose.
  values[static_cast<std::size_t>(c.samples / 3)] = 1.1;
  values[static_cast<std::size_t>(c.samples / 2)] = -1.1;
  LinePlot p(values, c.markers);
  if (c.zoomed) {
    p.plot.xAxis->setRange(0.3 * c.samples, 0.7 * c.samples);
    p.plot.yAxis->setRange(-0.45, 0.55);
    p.plot.replot();
  }
  const QImage image = p.render(c.scale);

  const double reach = (c.markers ? (5.56 + 1) / 2 : 1.0) + 1.5;
  const QRect rect = p.plot.axisRect()->rect();
  // Per pixel column, the heights that samples and the line between them
  // reach, the pen's (or a marker's) reach around them included.
  std::vector<double> top(static_cast<std::size_t>(p.plot.width()), 1e9), bottom(top.size(), -1e9);
  const auto reach_from = [&](double x0, double y0, double x1, double y1) {
    for (int col = static_cast<int>(std::floor(x0 - reach)); col <= static_cast<int>(std::ceil(x1 + reach)); ++col) {
      if (col < 0 || col >= static_cast<int>(top.size())) continue;
      // The segment's heights over this column and the pen's reach around it.
      const double a = std::clamp(col - reach, x0, x1), b = std::clamp(col + 1 + reach, x0, x1);
      const auto at = [&](double x) { return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y0; };
      const std::size_t i = static_cast<std::size_t>(col);
      top[i] = std::min({top[i], at(a), at(b), x1 > x0 ? 1e9 : y1});
      bottom[i] = std::max({bottom[i], at(a), at(b), x1 > x0 ? -1e9 : y1});
    }
  };
  const auto inside = [&](double x, double y) { return x >= rect.left() + 1 && x <= rect.right() - 1 && y >= rect.top() + 1 && y <= rect.bottom() - 1; };
  int missing = 0;
  double last_x = 0, last_y = 0;
  for (int k = 0; k < c.samples; ++k) {
    const double x = p.plot.xAxis->coordToPixel(k), y = p.plot.yAxis->coordToPixel(values[static_cast<std::size_t>(k)]);
    if (inside(x, y) && !inked_near(image, x * c.scale, y * c.scale, static_cast<int>(c.scale))) ++missing;
    reach_from(x, y, x, y);
    if (k > 0) reach_from(last_x, last_y, x, y);
    last_x = x, last_y = y;
  }
  EXPECT_EQ(missing, 0) << "samples without ink on the picture";

  int overdrawn = 0;
  for (int col = rect.left(); col < rect.right(); ++col) {
    for (int row = rect.top(); row < rect.bottom(); ++row) {
      bool any = false;
      for (int sx = 0; sx < static_cast<int>(c.scale) && !any; ++sx)
        for (int sy = 0; sy < static_cast<int>(c.scale) && !any; ++sy)
          any = inked(image, static_cast<int>(col * c.scale) + sx, static_cast<int>(row * c.scale) + sy);
      if (!any) continue;
      const std::size_t i = static_cast<std::size_t>(col);
      if (row < top[i] - reach - 1 || row > bottom[i] + reach + 1) ++overdrawn;
    }
  }
  EXPECT_EQ(overdrawn, 0) << "pixels drawn where no sample reaches";
  if (c.samples <= 3000) {
    // Where markers do not stack, nothing is drawn that neither a marker of
    // a sample nor the pen along a segment between two samples covers.
    std::vector<QPointF> at;
    for (int k = 0; k < c.samples; ++k) {
      at.emplace_back(p.plot.xAxis->coordToPixel(k), p.plot.yAxis->coordToPixel(values[static_cast<std::size_t>(k)]));
    }
    // Bars sit on whole pixels, half a pixel off at most, and antialiased
    // rims reach one more.
    const double marker = c.markers ? (5.56 + 1) / 2 + 2 : 0;
    const double pen = 1.5 / 2 + 2;
    const auto covered = [&](double x, double y) {
      const auto near =
          std::lower_bound(at.begin(), at.end(), x - 8, [](const QPointF& a, double v) { return a.x() < v; });
      for (auto it = near; it != at.end() && it->x() < x + 8; ++it) {
        if (std::hypot(it->x() - x, it->y() - y) <= marker) return true;
        if (it + 1 == at.end()) break;
        const QPointF a = *it, b = *(it + 1);
        const double t = std::clamp(((x - a.x()) * (b.x() - a.x()) + (y - a.y()) * (b.y() - a.y())) /
                                        std::max(1e-12, std::pow(b.x() - a.x(), 2) + std::pow(b.y() - a.y(), 2)),
                                    0.0, 1.0);
        if (std::hypot(a.x() + t * (b.x() - a.x()) - x, a.y() + t * (b.y() - a.y()) - y) <= pen) return true;
      }
      return false;
    };
    int stray = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (inked(image, x, y) && !covered((x + 0.5) / c.scale, (y + 0.5) / c.scale)) ++stray;
      }
    }
    EXPECT_EQ(stray, 0) << "pixels that neither a marker nor the line between samples covers";
  }
  if (c.samples < rect.width()) {
    // A sparse line joins its samples with straight segments.
    int gaps = 0;
    for (int k = 1; k < c.samples; ++k) {
      const double x = p.plot.xAxis->coordToPixel(k - 0.5);
      const double y = p.plot.yAxis->coordToPixel(
          (values[static_cast<std::size_t>(k - 1)] + values[static_cast<std::size_t>(k)]) / 2);
      if (inside(x, y) && !inked_near(image, x * c.scale, y * c.scale, static_cast<int>(c.scale))) ++gaps;
    }
    EXPECT_EQ(gaps, 0) << "segments missing between samples";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, DenseGraphPicture,
                         ::testing::Values(Case{"SmoothWithMarkers", 100000, false, true, 1},
                                           Case{"NoisyWithMarkers", 100000, true, true, 1},
                                           Case{"NoisyLineOnly", 100000, true, false, 1},
                                           Case{"SmoothLineOnly", 20000, false, false, 1},
                                           Case{"SparseNoisyWithMarkers", 150, true, true, 1},
                                           Case{"FewPerColumnNoisyWithMarkers", 1500, true, true, 1},
                                           Case{"SparseNoisyLineOnly", 150, true, false, 1},
                                           Case{"NoisyInASavedImage", 50000, true, true, 3},
                                           Case{"SparseInASavedImage", 150, false, true, 3},
                                           Case{"ZoomedNoisyWithMarkers", 100000, true, true, 1, true},
                                           Case{"ZoomedSparseLineOnly", 150, true, false, 1, true},
                                           Case{"ZoomedSmoothInASavedImage", 20000, false, true, 3, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Two lines in the Monitor view's layout: voltage on the main layer, current
// on a layer above it with a twin value axis; their ink shared or each its own.
struct TwinPlot {
  struct Setup {
    int samples;
    bool markers;
    double saved_scale;  // 0: the canvas as the replot drew it
    bool upper_hidden = false;
    bool drawn_between = false;  // a visible graph after the lower line on its layer
  };
  TwinPlot(const Setup& setup, bool shared) {
    plot.resize(400, 300);
    plot.setBackground(Qt::white);
    plot.addLayer(QStringLiteral("twin"), plot.layer(QStringLiteral("main")), QCustomPlot::limAbove);
    plot.yAxis2->setVisible(true);
    lower = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
    upper = new ZamrelDenseGraph(plot.xAxis, plot.yAxis2);
    lower->setLayer(QStringLiteral("main"));
    upper->setLayer(QStringLiteral("twin"));
    const QColor orange(255, 127, 14);
    lower->setPen(QPen(kBlue, 1.5));
    upper->setPen(QPen(orange, 1.5));
    if (setup.markers) {
      lower->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kBlue, kBlue, 5.56));
      upper->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, orange, orange, 5.56));
    }
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.4);
    for (int k = 0; k < setup.samples; ++k) {
      v->time.push_back(k), v->value.push_back(noise(rng));
      i->time.push_back(k + 0.5), i->value.push_back(100 + 10 * noise(rng));
    }
    lower->set_samples(v);
    upper->set_samples(i);
    upper->setVisible(!setup.upper_hidden);
    if (setup.drawn_between) {
      QCPGraph* between = plot.addGraph(plot.xAxis, plot.yAxis);
      between->setLayer(QStringLiteral("main"));
      between->setPen(QPen(Qt::green, 3));
      between->setData({0.0, static_cast<double>(setup.samples)}, {-1.0, 1.0});
    }
    if (shared) ZamrelDenseGraph::share_ink(lower, upper);
    plot.xAxis->setRange(-1, setup.samples + 1);
    plot.yAxis->setRange(-1.5, 1.5);
    plot.yAxis2->setRange(70, 130);
    plot.replot();
    // A saved image draws every layer with one painter; the replot draws
    // each layer into the canvas's buffer with a painter of its own.
    const QImage image = setup.saved_scale > 0
                             ? plot.toPixmap(plot.width(), plot.height(), setup.saved_scale).toImage()
                             : plot.grab().toImage();
    picture = image.convertToFormat(QImage::Format_ARGB32);
  }
  QCustomPlot plot;
  ZamrelDenseGraph *lower, *upper;
  std::shared_ptr<DataHistory> v = std::make_shared<DataHistory>(), i = std::make_shared<DataHistory>();
  QImage picture;
};

// Laid over the plot in one image, the two lines look as when each lays its
// own: the upper over the lower, every pixel, in every case where sharing
// must step aside (the upper line hidden, something drawn between them).
TEST(DenseGraphSharedInk, DrawsBothLinesAsEachDrawnOnItsOwn) {
  const struct {
    const char* name;
    TwinPlot::Setup setup;
  } cases[] = {
      {"dense with markers", {200000, true, 0}},
      {"dense line only", {200000, false, 0}},
      {"sparse with markers", {60, true, 0}},
      {"dense in a saved image", {50000, true, 1}},
      {"dense in a saved image at 3 pixels a pixel", {50000, true, 3}},
      {"sparse in a saved image at 3 pixels a pixel", {60, true, 3}},
      {"upper line hidden", {200000, true, 0, true}},
      {"a graph drawn between", {200000, true, 0, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TwinPlot own(c.setup, false), shared(c.setup, true);
    ASSERT_EQ(own.picture.size(), shared.picture.size());
    int differing = 0, blue = 0, orange = 0;
    for (int y = 0; y < own.picture.height(); ++y) {
      const QRgb* a = reinterpret_cast<const QRgb*>(own.picture.constScanLine(y));
      const QRgb* b = reinterpret_cast<const QRgb*>(shared.picture.constScanLine(y));
      for (int x = 0; x < own.picture.width(); ++x) {
        // Antialiased rims may round apart by a step.
        const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x]))});
        differing += d > 2 ? 1 : 0;
        blue += a[x] == qRgb(0, 0, 255) ? 1 : 0;
        orange += a[x] == qRgb(255, 127, 14) ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0);
    // Both lines are on the picture (the upper one unless hidden).
    EXPECT_GT(blue, 50);
    if (c.setup.upper_hidden) {
      EXPECT_EQ(orange, 0);
    } else {
      EXPECT_GT(orange, 50);
    }
  }
}

// The columns follow the data as it grows and when it starts over.
TEST(DenseGraphColumns, FollowTheDataAsItGrowsAndStartsOver) {
  std::vector<double> values(50000, 0.0);
  LinePlot p(values, true);
  const auto extremes = [&] {
    double lo = 1e9, hi = -1e9;
    int samples = 0;
    for (const ZamrelDenseGraph::Column& c : p.line->pixel_columns()) {
      lo = std::min(lo, c.y_top), hi = std::max(hi, c.y_bottom), samples += c.count;
    }
    return std::make_tuple(lo, hi, samples);
  };
  EXPECT_EQ(std::get<2>(extremes()), 50000);
  p.samples->time.push_back(50000);
  p.samples->value.push_back(1.0);
  p.plot.xAxis->setRange(0, 50001);
  auto [top, bottom, samples] = extremes();
  EXPECT_EQ(samples, 50001);
  EXPECT_NEAR(top, p.plot.yAxis->coordToPixel(1.0), 1e-6);
  EXPECT_NEAR(bottom, p.plot.yAxis->coordToPixel(0.0), 1e-6);

  const QImage before = p.render(1);
  const int row_of_one = static_cast<int>(p.plot.yAxis->coordToPixel(1.0));
  const int column = static_cast<int>(p.plot.xAxis->coordToPixel(50000));
  EXPECT_TRUE(inked_near(before, column, row_of_one, 1));

  auto other = std::make_shared<DataHistory>();
  for (int k = 0; k < 1000; ++k) other->time.push_back(k + 0.5), other->value.push_back(-1.0);
  p.line->set_samples(other);
  p.plot.xAxis->setRange(0, 50001);
  // Nothing of the last frame is left on the next one.
  const QImage after = p.render(1);
  for (int x = p.plot.axisRect()->rect().left(); x < p.plot.axisRect()->rect().right(); ++x) {
    ASSERT_FALSE(inked(after, x, row_of_one)) << "column " << x;
  }
  std::tie(top, bottom, samples) = extremes();
  EXPECT_EQ(samples, 1000);
  EXPECT_NEAR(top, p.plot.yAxis->coordToPixel(-1.0), 1e-6);
  EXPECT_NEAR(bottom, p.plot.yAxis->coordToPixel(-1.0), 1e-6);
}

bool same_columns(const std::vector<ZamrelDenseGraph::Column>& a, const std::vector<ZamrelDenseGraph::Column>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
           return p.x_first == q.x_first && p.x_last == q.x_last && p.y_first == q.y_first && p.y_last == q.y_last &&
                  p.y_top == q.y_top && p.y_bottom == q.y_bottom && p.count == q.count && p.first == q.first;
         });
}

// A line keeps its columns between frames; whatever changes what they show
// makes new ones, the same as a line drawing them for the first time.
TEST(DenseGraphColumns, KeptOnlyWhileSamplesAndAxesStayAsTheyWere) {
  std::vector<double> values(30000);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = std::sin(0.001 * static_cast<double>(k));
  LinePlot p(values, false);
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"nothing", [] {}},
      {"the time axis rolls", [&] { p.plot.xAxis->setRange(100, 30100); }},
      {"the value axis zooms", [&] { p.plot.yAxis->setRange(-0.5, 0.7); }},
      {"the plot is resized", [&] {
         p.plot.resize(520, 300);
         p.plot.replot();
       }},
      {"a sample arrives", [&] {
         p.samples->time.push_back(30000);
         p.samples->value.push_back(0.6);
       }},
      {"the history starts over in place, as many samples up to the same last key", [&] {
         const std::size_t n = p.samples->time.size();
         const double last = p.samples->time[n - 1];
         p.samples->time.clear();
         p.samples->value.clear();
         for (std::size_t k = 0; k < n; ++k) {
           p.samples->time.push_back(k + 1 == n ? last : 50.0 + 0.5 * static_cast<double>(k));
           p.samples->value.push_back(-0.3);
         }
       }},
      {"another history", [&] {
         auto other = std::make_shared<DataHistory>();
         for (int k = 0; k < 2000; ++k) other->time.push_back(200.0 + 10 * k), other->value.push_back(0.25);
         p.line->set_samples(other);
       }},
  };
  for (const Change& change : changes) {
    const std::vector<ZamrelDenseGraph::Column> before = p.line->pixel_columns();
    change.apply();
    auto* fresh = new ZamrelDenseGraph(p.plot.xAxis, p.plot.yAxis);
    fresh->set_samples(p.line->samples());
    const std::vector<ZamrelDenseGraph::Column>& kept = p.line->pixel_columns();
    ASSERT_FALSE(kept.empty()) << change.name;
    EXPECT_TRUE(same_columns(kept, fresh->pixel_columns())) << change.name;
    EXPECT_EQ(same_columns(kept, before), std::string(change.name) == "nothing") << change.name;
    p.plot.removeGraph(fresh);
  }
}

// The extent of any stretch of keys is that of the samples in it, exactly,
// as the data grows and when it starts over: the summary's groups, the
// samples at their ends and keys that repeat all count.
TEST(DenseGraphExtent, IsThatOfTheSamplesInsideTheKeys) {
  QCustomPlot plot;
  auto* line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
  auto history = std::make_shared<DataHistory>();
  line->set_samples(history);
  std::mt19937 rng(21);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> any(-0.5, 1.0);
  std::vector<double> keys, values;
  const auto grow = [&](int count) {
    for (int k = 0; k < count; ++k) {
      // Keys 0.01 apart, every seventh repeated, as two readings in one tick.
      const double key = keys.empty() ? 0.0 : keys.back() + (keys.size() % 7 == 0 ? 0.0 : 0.01);
      keys.push_back(key);
      values.push_back(noise(rng) + (keys.size() == 40000 ? 25.0 : 0.0));  // one spike deep inside
      history->time.push_back(key);
      history->value.push_back(values.back());
    }
  };
  const auto check = [&](int queries) {
    const double end = keys.back();
    for (int q = 0; q < queries; ++q) {
      double a = any(rng) * end * 1.2, b = any(rng) * end * 1.2;
      if (q % 5 == 0) b = a + 0.01 * (q % 40);  // a few samples, one or none
      if (a > b) std::swap(a, b);
      std::optional<ZamrelSpan> want;
      for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k] < a || keys[k] > b) continue;
        if (!want) want = ZamrelSpan{values[k], values[k]};
        want->lower = std::min(want->lower, values[k]);
        want->upper = std::max(want->upper, values[k]);
      }
      const ZamrelExtent got = line->value_extent({a, b});
      ASSERT_EQ(got.has_value(), want.has_value()) << a << " " << b;
      if (want) EXPECT_EQ(*got, *want) << a << " " << b;
    }
  };
  grow(1000);
  check(200);
  grow(99001);
  check(200);
  EXPECT_EQ(line->value_extent({keys[39999], keys[39999]})->upper, values[39999]);
  // Replaced by other data: nothing of the old summary answers.
  keys.clear();
  values.clear();
  history = std::make_shared<DataHistory>();
  line->set_samples(history);
  EXPECT_FALSE(line->value_extent({-1e9, 1e9}));
  grow(5000);
  check(100);
}

// One history drawn by three lines on plots alike, their summaries keeping
// the groups of every sample, of none, or of the newest third: old samples
// summarised coarser are drawn to the same pixel at every zoom level, over
// old samples, new ones and across where the kept groups begin, with
// markers, a break and the line growing between frames.
TEST(DenseGraphCoarse, OldSamplesAreDrawnToThePixelAsWithEveryGroupKept) {
  auto history = std::make_shared<DataHistory>();
  std::mt19937 rng(34);
  std::normal_distribution<double> noise(0.0, 1.0);
  const auto grow = [&](int count) {
    for (int k = 0; k < count; ++k) {
      const std::size_t n = history->time.size();
      // Keys 0.04 apart, every ninth repeated; a slow wave, noise, lone spikes.
      history->time.push_back(n == 0 ? 0.0 : history->time.back() + (n % 9 == 0 ? 0.0 : 0.04));
      history->value.push_back(std::sin(static_cast<double>(n) * 3e-5) + 0.05 * noise(rng) +
                               (n % 77777 == 5 ? 0.8 : 0.0));
    }
  };
  grow(300000);
  struct Plot {
    QCustomPlot plot;
    ZamrelDenseGraph* line = nullptr;
  } plots[3];
  const std::size_t kept[3] = {std::numeric_limits<std::size_t>::max(), 0, 130000};
  for (int k = 0; k < 3; ++k) {
    QCustomPlot& plot = plots[k].plot;
    plot.resize(500, 320);
    plot.setBackground(Qt::white);
    plots[k].line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
    plots[k].line->keep_fine(kept[k]);
    plots[k].line->setPen(QPen(kBlue, 1.5));
    plots[k].line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, kBlue, kBlue, 5.56));
    plots[k].line->set_samples(history);
    plots[k].line->set_breaks({history->time[40000]});
  }
  // Key ranges as fractions of the line's time span, and the value range.
  const struct {
    const char* name;
    double from, to, low, high;
  } views[] = {
      {"the whole line", -0.02, 1.02, -1.5, 1.9},
      {"the oldest tenth", 0.0, 0.1, -1.2, 1.2},
      {"old samples, a hundred a column", 0.2, 0.3, -1.2, 1.2},
      {"old samples, a few a column", 0.25, 0.252, -1.2, 1.2},
      {"old samples, the value axis zoomed in", 0.1, 0.6, 0.2, 0.5},
      {"across where the kept groups begin", 0.5, 0.7, -1.2, 1.2},
      {"the newest samples", 0.9, 1.0, -1.2, 1.2},
  };
  for (int round = 0; round < 2; ++round) {
    const double span = history->time.back();
    for (const auto& view : views) {
      SCOPED_TRACE(std::string(view.name) + (round ? ", grown" : ""));
      QImage images[3];
      for (int k = 0; k < 3; ++k) {
        plots[k].plot.xAxis->setRange(view.from * span, view.to * span);
        plots[k].plot.yAxis->setRange(view.low, view.high);
        images[k] = plots[k].plot.toPixmap(500, 320, 1.0).toImage();
      }
      int blue = 0;
      for (int y = 0; y < images[0].height(); ++y)
        for (int x = 0; x < images[0].width(); ++x) blue += inked(images[0], x, y) ? 1 : 0;
      EXPECT_GT(blue, 500);  // the line is on the picture
      EXPECT_TRUE(images[1] == images[0]) << "no groups kept";
      EXPECT_TRUE(images[2] == images[0]) << "the newest third's groups kept";
    }
    // The coarse summaries hold what they should: none of the groups, or
    // only about the newest third's.
    const ZamrelLineSummary* none = ZamrelDenseGraph::summarised(plots[1].line, history).summary;
    const ZamrelLineSummary* third = ZamrelDenseGraph::summarised(plots[2].line, history).summary;
    ASSERT_TRUE(none && third);
    EXPECT_EQ(none->first_fine_group(), none->groups());
    EXPECT_GT(third->first_fine_group(), 0u);
    EXPECT_LE(third->first_fine_group() * ZamrelLineSummary::kFan, history->time.size() - kept[2]);
    EXPECT_EQ(ZamrelDenseGraph::summarised(plots[0].line, history).summary->first_fine_group(), 0u);
    // Samples arrive between frames: the kept groups move on.
    grow(120000);
  }
}

// A line whose summary and click index are made off the UI thread draws
// nothing until they are made; then the plot is drawn again by itself, to
// the pixel as a line that made them in place draws it, and a line made
// anew over the same samples takes them as they are.
TEST(DenseGraphSummary, ALineSummarisedOffTheUiThreadDrawsTheSamePictureOnceMade) {
  auto history = std::make_shared<DataHistory>();
  std::mt19937 rng(38);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (std::size_t n = 0; n < 300000; ++n) {
    history->time.push_back(0.04 * static_cast<double>(n));
    history->value.push_back(std::sin(static_cast<double>(n) * 4e-5) + 0.05 * noise(rng));
  }
  struct Plot {
    Plot() {
      plot.resize(500, 320);
      plot.setBackground(Qt::white);
      QObject::connect(&plot, &QCustomPlot::afterReplot, [this] { ++replots; });
    }
    ZamrelDenseGraph* add_line() {
      auto* line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
      line->setPen(QPen(kBlue, 1.5));
      return line;
    }
    QImage image() { return plot.toPixmap(500, 320, 1.0).toImage(); }
    QCustomPlot plot;
    int replots = 0;
  } in_place, made_apart;
  ZamrelDenseGraph* reference = in_place.add_line();
  reference->set_samples(history);
  auto maker = std::make_shared<ZamrelSummaryMaker>(1000);
  maker->build_in_steps_of(40000);
  ZamrelDenseGraph* line = made_apart.add_line();
  line->set_samples(history, maker);
  for (Plot* p : {&in_place, &made_apart}) {
    p->plot.xAxis->setRange(-100, 0.04 * 300000 + 100);
    p->plot.yAxis->setRange(-1.5, 1.5);
  }
  const QImage want = in_place.image();
  const auto blue_pixels = [](const QImage& image) {
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) blue += inked(image, x, y) ? 1 : 0;
    return blue;
  };
  ASSERT_GT(blue_pixels(want), 500);
  EXPECT_EQ(blue_pixels(made_apart.image()), 0) << "drawn before its summary was made";
  const int replots = made_apart.replots;
  QElapsedTimer waited;
  waited.start();
  while (made_apart.replots == replots && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_GT(made_apart.replots, replots) << "not drawn again once made";
  ASSERT_TRUE(line->summary_ready());
  EXPECT_TRUE(made_apart.image() == want);
  ASSERT_TRUE(line->point_index() && reference->point_index());
  EXPECT_TRUE(*line->point_index() == *reference->point_index());
  EXPECT_TRUE(*ZamrelDenseGraph::summarised(line, history).summary ==
              *ZamrelDenseGraph::summarised(reference, history).summary);
  // A line made anew over the samples, as a re-layout makes one, draws at once.
  made_apart.plot.removePlottable(line);
  ZamrelDenseGraph* again = made_apart.add_line();
  again->set_samples(history, maker);
  EXPECT_TRUE(made_apart.image() == want);
  EXPECT_FALSE(maker->building());
}

// A stretch reads the summaries that the lines keep as they draw: the
// current's, paired with the voltage line, holds its energy too; a line that
// draws other samples, or none, offers no summary of them.
TEST(DenseGraphSummary, AStretchReadsTheSummariesOfTheLinesThatDrawItsSamples) {
  QCustomPlot plot;
  auto* voltage_line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
  auto* current_line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis2);
  ZamrelDenseGraph::pair_current(current_line, voltage_line);
  auto voltage = std::make_shared<DataHistory>(), current = std::make_shared<DataHistory>();
  std::mt19937 rng(37);
  std::normal_distribution<double> noise(0.0, 1.0);
  const auto grow = [&](std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      const double t = 0.01 * static_cast<double>(voltage->time.size());
      voltage->time.push_back(t);
      voltage->value.push_back(3.3 + 0.01 * noise(rng));
      current->time.push_back(t + 0.004);
      current->value.push_back(120 + 2 * noise(rng));
    }
  };
  grow(100000);
  voltage_line->set_samples(voltage);
  current_line->set_samples(current);
  const ZamrelSummarisedLine v = ZamrelDenseGraph::summarised(voltage_line, voltage);
  const ZamrelSummarisedLine i = ZamrelDenseGraph::summarised(current_line, current);
  ASSERT_TRUE(v.summary && i.summary);
  EXPECT_TRUE(v.summary->summarises(voltage));
  EXPECT_FALSE(v.summary->integrates());
  EXPECT_TRUE(i.summary->pairs_with(voltage));
  const auto expect_walk = [&](double t0, double t1) {
    const ZamrelStretchSummary got = summarize_stretch_from_summaries(ZamrelDenseGraph::summarised(voltage_line, voltage),
                                                                      ZamrelDenseGraph::summarised(current_line, current), t0, t1);
    const ZamrelStretchSummary want = summarize_stretch(ZamrelHistorySamples(*voltage), ZamrelHistorySamples(*current), t0, t1);
    ASSERT_TRUE(got.voltage && got.current && got.charge && got.energy && want.energy) << t0;
    EXPECT_EQ(got.voltage->count, want.voltage->count) << t0;
    EXPECT_EQ(got.current->maximum, want.current->maximum) << t0;
    EXPECT_NEAR(got.voltage->mean, want.voltage->mean, 1e-12) << t0;
    EXPECT_NEAR(*got.current->std_dev, *want.current->std_dev, 1e-9) << t0;
    EXPECT_NEAR(got.charge->millicoulombs, want.charge->millicoulombs, 1e-6) << t0;
    EXPECT_NEAR(got.energy->millijoules, want.energy->millijoules, 1e-5) << t0;
  };
  expect_walk(-1, 1e9);
  expect_walk(12.345, 678.9);
  // The lines grow between two stretches; the summaries follow.
  grow(30000);
  expect_walk(-1, 1e9);
  expect_walk(900.0, 1100.0);

  auto other = std::make_shared<DataHistory>(*voltage);
  EXPECT_EQ(ZamrelDenseGraph::summarised(voltage_line, other).summary, nullptr);
  EXPECT_EQ(ZamrelDenseGraph::summarised(nullptr, voltage).summary, nullptr);
  EXPECT_EQ(ZamrelDenseGraph::summarised(voltage_line, nullptr).summary, nullptr);
  // The voltage line draws another history: the current's energies pair anew.
  voltage_line->set_samples(other);
  EXPECT_TRUE(ZamrelDenseGraph::summarised(current_line, current).summary->pairs_with(other));
}

}  // namespace

namespace {

// Samples at -1 up to the time of a break and at +1 after it: sparse (20
// samples, a stretch of time without any between the two sides) or dense
// (the two sides meet inside one pixel column).
struct BreakCase {
  const char* name;
  bool dense;
};

class DenseGraphBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(DenseGraphBreaks, NothingJoinsTheTwoSidesOfABreak) {
  const bool dense = GetParam().dense;
  const int per_side = dense ? 100000 : 10;
  const double step = dense ? 1e-4 : 1.0;
  const double after = dense ? per_side * step : 20.0;  // first time after the break
  LinePlot p({}, !dense);
  for (int k = 0; k < per_side; ++k) p.samples->time.push_back(k * step), p.samples->value.push_back(-1.0);
  for (int k = 0; k < per_side; ++k) p.samples->time.push_back(after + k * step), p.samples->value.push_back(1.0);
  const double last = after + (per_side - 1) * step;
  p.plot.xAxis->setRange(-0.05 * last, 1.05 * last);
  const double lost = (per_side - 1) * step;  // the time of the last sample before it

  // Unbroken, the line crosses the middle between the two sides.
  const QImage unbroken = p.render(1);  // lays the axes out too
  const double middle_x = p.plot.xAxis->coordToPixel((lost + after) / 2);
  const double zero_y = p.plot.yAxis->coordToPixel(0.0);
  EXPECT_TRUE(inked_near(unbroken, middle_x, zero_y, 1));

  p.line->set_breaks({lost});
  const std::vector<ZamrelDenseGraph::Column>& columns = p.line->pixel_columns();
  int unjoined = 0;
  for (const ZamrelDenseGraph::Column& c : columns) {
    const int end = c.first + c.count;
    EXPECT_TRUE(end <= per_side || c.first >= per_side) << c.first << " to " << end;
    if (!c.joined) {
      ++unjoined;
      EXPECT_EQ(c.first, per_side);
    }
  }
  EXPECT_EQ(unjoined, 1);
  for (double scale : {1.0, 3.0}) {
    const QImage image = p.render(scale);
    EXPECT_FALSE(inked_near(image, middle_x * scale, zero_y * scale, 1)) << scale;
    // Both sides are still drawn.
    EXPECT_TRUE(inked_near(image, p.plot.xAxis->coordToPixel(lost / 2) * scale,
                           p.plot.yAxis->coordToPixel(-1.0) * scale, 2))
        << scale;
    EXPECT_TRUE(inked_near(image, p.plot.xAxis->coordToPixel(after + lost / 2) * scale,
                           p.plot.yAxis->coordToPixel(1.0) * scale, 2))
        << scale;
  }
  // No breaks again: joined as before.
  p.line->set_breaks({});
  EXPECT_TRUE(inked_near(p.render(1), middle_x, zero_y, 1));
}

INSTANTIATE_TEST_SUITE_P(Lines, DenseGraphBreaks,
                         ::testing::Values(BreakCase{"Sparse", false}, BreakCase{"Dense", true}),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace
