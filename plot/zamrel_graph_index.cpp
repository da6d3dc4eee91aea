#include "plot/zamrel_graph_index.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

static_assert(std::is_standard_layout_v<QCPGraphData> && sizeof(QCPGraphData) == 2 * sizeof(double) &&
                  offsetof(QCPGraphData, key) == 0 && offsetof(QCPGraphData, value) == sizeof(double),
              "graph points are read in place as pairs of doubles");
static_assert(std::is_standard_layout_v<QCPCurveData> && sizeof(QCPCurveData) == 3 * sizeof(double) &&
                  offsetof(QCPCurveData, key) == sizeof(double) && offsetof(QCPCurveData, value) == 2 * sizeof(double),
              "curve points are read in place as triples of doubles");

namespace {

bool same_point(const QCPGraphData& a, const QCPGraphData& b) {
  // Bitwise, so that a NaN matches itself.
  return std::memcmp(&a.key, &b.key, sizeof(double)) == 0 && std::memcmp(&a.value, &b.value, sizeof(double)) == 0;
}

}  // namespace

ZamrelAxisMap axis_map(const QCPAxis* axis) {
  ZamrelAxisMap map;
  const QCPAxisRect* rect = axis->axisRect();
  map.lower = axis->range().lower;
  map.upper = axis->range().upper;
  map.vertical = axis->orientation() == Qt::Vertical;
  map.reversed = axis->rangeReversed();
  map.origin = map.vertical ? rect->bottom() : rect->left();
  map.length = map.vertical ? rect->height() : rect->width();
  return map;
}

ZamrelPointSpan graph_points(const QCPGraph* graph) {
  const QCPGraphDataContainer& data = *graph->data();
  if (data.isEmpty()) return {};
  const QCPGraphData* first = &*data.constBegin();
  return ZamrelPointSpan{&first->key, &first->value, static_cast<std::size_t>(data.size()), 2};
}

ZamrelPointSpan curve_points(const QCPCurve* curve) {
  const QCPCurveDataContainer& data = *curve->data();
  if (data.isEmpty()) return {};
  const QCPCurveData* first = &*data.constBegin();
  return ZamrelPointSpan{&first->key, &first->value, static_cast<std::size_t>(data.size()), 3};
}

const ZamrelPointIndex& ZamrelGraphIndex::update(const QCPGraph* graph) {
  const QSharedPointer<QCPGraphDataContainer> data = graph->data();
  const ZamrelPointSpan points = graph_points(graph);
  const std::size_t done = index_.size();
  const bool continues = source_.toStrongRef() == data && points.size >= done &&
                         (done == 0 || same_point(*data->at(static_cast<int>(done - 1)), last_));
  if (!continues) {
    index_.clear();
    source_ = data;
  }
  index_.extend(points);
  if (index_.size() > 0) last_ = *data->at(static_cast<int>(index_.size() - 1));
  return index_;
}
