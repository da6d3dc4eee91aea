#pragma once

#include <qcustomplot.h>

#include <vector>

// The V/I scatter: a curve of markers only, in the order of capture. It puts
// down at most one marker per device pixel, since its markers are all alike
// and the ones on a pixel already covered add nothing to see; and while the
// axes and the canvas stay as they were it looks only at the points added
// since its last frame. A stream of presses that all land on one spot (a
// button stuck down) so costs a frame what its new points and one marker
// cost, not one marker and one mapping per press. The curve is never
// selected or filled; it has no line.
class ZamrelScatterCurve : public QCPCurve {
 public:
  using QCPCurve::QCPCurve;

 protected:
  void draw(QCPPainter* painter) override;

 private:
  // What the marks were worked out for.
  struct View {
    QCPRange keys, values;
    QRect clip;
    QTransform device;
    bool operator==(const View& other) const {
      return keys == other.keys && values == other.values && clip == other.clip && device == other.device;
    }
  };
  void start_over(const View& view);

  View view_;
  // Points 0 .. marked_ - 1 are looked at; the last of them, to see that
  // the data only grew since.
  int marked_ = 0;
  double last_key_ = 0, last_value_ = 0;
  QRect cells_;                // device pixels a marker may lie on
  std::vector<bool> covered_;  // one per cell
  QVector<QPointF> marks_;     // where markers go, in the painter's pixels
};
