#pragma once

#include <qcustomplot.h>

// The V/I scatter: a curve of markers only, in the order of capture. It puts
// down at most one marker per device pixel, since its markers are all alike
// and the ones on a pixel already covered add nothing to see: a stream of
// presses that all land on one spot (a button stuck down) costs a frame
// what one marker costs, not one marker per press.
class ZamrelScatterCurve : public QCPCurve {
 public:
  using QCPCurve::QCPCurve;

 protected:
  void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& points,
                       const QCPScatterStyle& style) const override;
};
