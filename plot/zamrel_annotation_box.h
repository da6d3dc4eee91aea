#pragma once

#include <qcustomplot.h>

// A text box pinned to the figure, not to an axes: its position is a fraction
// of the canvas, so it stays where it was put while the axes rescale. Drawn
// as a rounded box on a layer above everything else on the plot.
class ZamrelAnnotationBox : public QCPItemText {
  Q_OBJECT

 public:
  // A box with `text` (bold 9 pt, black on white) and an edge of `edge`,
  // whose lower left corner lies 0.02 of the canvas width to the right of and
  // 0.02 of its height above the pixel position `anchor`. Where that would
  // leave `area` (the axes' rectangle, in canvas pixels) it goes to the
  // other side of the anchor, left or below, at the same distance; a box
  // that fits on neither side keeps to the edge of `area`.
  ZamrelAnnotationBox(QCustomPlot* canvas, const QPointF& anchor, const QString& text, const QColor& edge,
                      const QRect& area);

 protected:
  void draw(QCPPainter* painter) override;

 private:
  double radius_;
};

// A white circle with a coloured edge marking one point of `key_axis` and
// `value_axis`, on a layer above the plot's lines. It is a plot object of its
// own, so it moves with its point when the axes rescale.
QCPGraph* add_selection_marker(QCustomPlot* canvas, QCPAxis* key_axis, QCPAxis* value_axis, const QPointF& point,
                               const QColor& edge, double size);
