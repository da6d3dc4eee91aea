/*
 * Puts a time band on a QCustomPlot canvas as one rectangle item: its left and right ends are plot
 * times, its top and bottom are fractions of the axis rectangle. The item goes to a layer of its
 * own, made on first use and found by name afterwards, so the bands of one canvas share it.
 */
#include "plot/zamrel_stretch_band.h"

#include <qcustomplot.h>

namespace {

const QColor kBandFill(0x40, 0x80, 0xc0, 56);
const QColor kBandEdge(0x40, 0x80, 0xc0, 140);

QCPLayer* band_layer(QCustomPlot* canvas) {
  const QString name = QStringLiteral("band");
  if (!canvas->layer(name)) {
    // Above the lines (the twin axis' layer, else the main one), so that the
    // band tints them rather than hides behind their ink.
    QCPLayer* lines = canvas->layer(QStringLiteral("twin"));
    if (!lines) lines = canvas->layer(QStringLiteral("main"));
    canvas->addLayer(name, lines, QCustomPlot::limAbove);
    canvas->layer(name)->setMode(QCPLayer::lmLogical);
  }
  return canvas->layer(name);
}

}  // namespace

QCPItemRect* add_stretch_band(QCPAxis* key_axis, QCPAxis* value_axis, double t0, double t1) {
  QCustomPlot* canvas = key_axis->parentPlot();
  auto* band = new QCPItemRect(canvas);
  band->setLayer(band_layer(canvas));
  band->setClipAxisRect(key_axis->axisRect());
  band->setClipToAxisRect(true);
  for (QCPItemPosition* corner : {band->topLeft, band->bottomRight}) {
    corner->setAxes(key_axis, value_axis);
    corner->setAxisRect(key_axis->axisRect());
    corner->setTypeX(QCPItemPosition::ptPlotCoords);
    corner->setTypeY(QCPItemPosition::ptAxisRectRatio);
  }
  // The ratios 0 and 1 span the height whatever the value range is. With t0 = 8 and t1 = 3 the
  // corners become (3, 0) and (8, 1).
  band->topLeft->setCoords(std::min(t0, t1), 0.0);
  band->bottomRight->setCoords(std::max(t0, t1), 1.0);
  band->setPen(QPen(kBandEdge, 1.0));
  band->setBrush(kBandFill);
  band->setSelectable(false);
  return band;
}
