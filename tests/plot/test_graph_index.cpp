/*
 * Checks two helpers against their sources: an axis map must give the same pixels as the plot's
 * own axis, and a point index must follow a line whose samples grow or are swapped for others.
 */
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <memory>
#include <random>

#include "plot/zamrel_graph_index.h"

namespace {

TEST(AxisMap, AgreesWithThePlotToTheBit) {
  QCustomPlot plot;
  plot.resize(640, 400);
  plot.replot(QCustomPlot::rpImmediateRefresh);  // lays the axes out
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> any(-1e3, 1e3);
  for (bool reversed : {false, true}) {
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis, plot.yAxis2}) {
      axis->setRangeReversed(reversed);
      axis->setRange(-3.7, 912.25);
      const ZamrelAxisMap map = axis_map(axis);
      for (int k = 0; k < 200; ++k) {
        // Drawn from -1000 to 1000 while the axis shows -3.7 to 912.25, so values off both ends
        // are compared too, without tolerance.
        const double v = any(rng);
        EXPECT_EQ(map.to_pixel(v), axis->coordToPixel(v));
      }
    }
  }
}

TEST(PointIndex, StartsOverForNewDataBehindTheSameLine) {
  QCustomPlot plot;
  auto* line = new ZamrelDenseGraph(plot.xAxis, plot.yAxis);
  ZamrelGraphIndex index;
  auto history = std::make_shared<DataHistory>(DataHistory{{0, 1, 2}, {5, 6, 7}});
  line->set_samples(history);
  EXPECT_EQ(index.update(line).size(), 3u);
  history->time.push_back(3);
  history->value.push_back(8);
  EXPECT_EQ(index.update(line).size(), 4u);
  // Replaced, not grown: the old summary must not survive.
  line->set_samples(std::make_shared<DataHistory>(DataHistory{{0, 1, 2, 3, 4}, {-50, -60, -70, -80, -90}}));
  // Five samples after four could pass for growth, so the values tell: a leftover 5 to 8 would
  // lift y_hi above -50.
  const ZamrelPointIndex& fresh = index.update(line);
  ASSERT_EQ(fresh.size(), 5u);
  EXPECT_EQ(fresh.levels()[0][0].y_lo, -90);
  EXPECT_EQ(fresh.levels()[0][0].y_hi, -50);
}

}  // namespace
