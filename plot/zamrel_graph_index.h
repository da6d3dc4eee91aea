#pragma once

#include <qcustomplot.h>

#include <memory>

#include "analysis/zamrel_axis_map.h"
#include "analysis/zamrel_point_index.h"
#include "plot/zamrel_dense_graph.h"

// The pixel transform of a linear axis, taken from the axis as it stands now.
ZamrelAxisMap axis_map(const QCPAxis* axis);

// The points of a dense line (the history it draws) or of a curve, in the
// order of their index, read in place: valid until the object's data next
// change.
ZamrelPointSpan line_points(const ZamrelDenseGraph* line);
ZamrelPointSpan curve_points(const QCPCurve* curve);

// The point index of one dense line whose history only grows (the window's
// reading of a history). Another history behind the same line, or one that
// no longer begins as summarised, starts the index over; otherwise an update
// costs only what arrived since the last one.
class ZamrelGraphIndex {
 public:
  const ZamrelPointIndex& update(const ZamrelDenseGraph* line);
  // How many of the newest points keep their blocks' boxes (ZamrelPointIndex::keep_leaves).
  void keep_leaves(std::size_t points) { index_.keep_leaves(points); }

 private:
  std::weak_ptr<const DataHistory> source_;
  ZamrelPointIndex index_;
  double last_[2] = {0, 0};  // time and value of the last point summarised
};
