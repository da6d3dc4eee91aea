#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <vector>

// The V/I scatter: a curve of markers only, in the order of capture. While
// the axes, the plot area and the painter's scale stay as they were, it keeps
// the markers already put down in an image of the plot area's device pixels
// and adds only the points captured since its last frame, one marker per
// device pixel at most (its markers are all alike: more on one pixel add
// nothing to see). A stream of presses (a button stuck down) so costs a frame
// its new points and one image, not a marker per press. The curve is never
// selected or filled; it has no line.
class ZamrelScatterCurve : public QCPCurve {
 public:
  using QCPCurve::QCPCurve;

 protected:
  void draw(QCPPainter* painter) override;

 private:
  // What the markers were put down for.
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
  // Points 0 .. marked_ - 1 are put down; the last of them, to see that the
  // data only grew since.
  int marked_ = 0;
  double last_key_ = 0, last_value_ = 0;
  QRect cells_;                // device pixels a marker may lie on
  std::vector<bool> covered_;  // one per cell: a marker is centred there
  QImage ink_;                 // the markers put down, over cells_
};
