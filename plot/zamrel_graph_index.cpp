/*
 * Gives index and pixel code a direct view of plotted points, without copying them. Lines and
 * curves store their points differently, so each is described by a span with its own layout. The
 * index object remembers which history it summarised and its last point, and uses both to decide
 * between extending and starting over.
 */
#include "plot/zamrel_graph_index.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

static_assert(std::is_standard_layout_v<QCPCurveData> && sizeof(QCPCurveData) == 3 * sizeof(double) &&
                  offsetof(QCPCurveData, key) == sizeof(double) && offsetof(QCPCurveData, value) == 2 * sizeof(double),
              "curve points are read in place as triples of doubles");

namespace {

bool same_point(const double (&a)[2], double time, double value) {
  // Bitwise, so that a NaN matches itself.
  return std::memcmp(&a[0], &time, sizeof(double)) == 0 && std::memcmp(&a[1], &value, sizeof(double)) == 0;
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

ZamrelPointSpan line_points(const ZamrelDenseGraph* line) {
  if (!line->samples()) return {};
  return ZamrelPointSpan::of_blocks(line->samples()->time, line->samples()->value);
}

ZamrelPointSpan curve_points(const QCPCurve* curve) {
  const QCPCurveDataContainer& data = *curve->data();
  if (data.isEmpty()) return {};
  const QCPCurveData* first = &*data.constBegin();
  ZamrelPointSpan span;
  span.x = &first->key;
  span.y = &first->value;
  span.size = static_cast<std::size_t>(data.size());
  // Counted in doubles: a curve point holds its parameter, key and value, so the next key lies
  // three doubles further on.
  span.stride = 3;
  return span;
}

const ZamrelPointIndex& ZamrelGraphIndex::update(const ZamrelDenseGraph* line) {
  const ZamrelDenseGraph::Samples& data = line->samples();
  const ZamrelPointSpan points = line_points(line);
  const std::size_t done = index_.size();
  // The size test comes before the reads, so that point `done - 1` exists. With 1000 points
  // indexed and 1200 present, point 999 is compared and 200 are left to add.
  const bool continues = data && source_.lock() == data && points.size >= done &&
                         (done == 0 || same_point(last_, points.x_at(done - 1), points.y_at(done - 1)));
  if (!continues) {
    index_.clear();
    // Held weakly, so the index does not keep a replaced history alive; an expired one locks to
    // null and cannot be taken for a new history at the same address.
    source_ = data;
  }
  index_.extend(points);
  if (index_.size() > 0) {
    last_[0] = points.x_at(index_.size() - 1);
    last_[1] = points.y_at(index_.size() - 1);
  }
  return index_;
}
