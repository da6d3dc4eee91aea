#pragma once

#include <qcustomplot.h>

#include <QWeakPointer>

#include "analysis/zamrel_axis_map.h"
#include "analysis/zamrel_point_index.h"

// The pixel transform of a linear axis, taken from the axis as it stands now.
ZamrelAxisMap axis_map(const QCPAxis* axis);

// The points of a graph line or of a curve, in the order of their index,
// read in place: valid until the object's data next change.
ZamrelPointSpan graph_points(const QCPGraph* graph);
ZamrelPointSpan curve_points(const QCPCurve* curve);

// The point index of one graph line whose data only grow (the window's copy
// of a history). New data behind the same line, or data that no longer
// begin as summarised, start the index over; otherwise an update costs only
// what arrived since the last one.
class ZamrelGraphIndex {
 public:
  const ZamrelPointIndex& update(const QCPGraph* graph);

 private:
  QWeakPointer<QCPGraphDataContainer> source_;
  ZamrelPointIndex index_;
  QCPGraphData last_;  // the last point summarised
};
