/*
 * Builds a time mark from one or two canvas items whose x follows the key axis and whose y is a
 * fraction of the axis rect's height, so rescaling either axis needs no update here.
 */
#include "plot/zamrel_mark_line.h"

#include <qcustomplot.h>

namespace {

// Apart from every board's pair of colours.
const QColor kMarkColour(0x8e, 0x24, 0xaa);

// Created on the first mark and then reused where it stands. It goes directly above the first of
// band, twin and main that exists at that moment.
QCPLayer* mark_layer(QCustomPlot* canvas) {
  const QString name = QStringLiteral("marks");
  if (!canvas->layer(name)) {
    QCPLayer* below = canvas->layer(QStringLiteral("band"));
    if (!below) below = canvas->layer(QStringLiteral("twin"));
    if (!below) below = canvas->layer(QStringLiteral("main"));
    canvas->addLayer(name, below, QCustomPlot::limAbove);
    canvas->layer(name)->setMode(QCPLayer::lmLogical);
  }
  return canvas->layer(name);
}

}  // namespace

// The canvas owns both items: clearing its items deletes them, and the returned pointers must not
// be used afterwards.
ZamrelMarkLine add_mark_line(QCPAxis* key_axis, QCPAxis* value_axis, double t, const QString& text) {
  QCustomPlot* canvas = key_axis->parentPlot();
  QCPLayer* layer = mark_layer(canvas);
  ZamrelMarkLine out;
  out.line = new QCPItemStraightLine(canvas);
  out.line->setLayer(layer);
  out.line->setClipAxisRect(key_axis->axisRect());
  out.line->setClipToAxisRect(true);
  for (QCPItemPosition* end : {out.line->point1, out.line->point2}) {
    end->setAxes(key_axis, value_axis);
    end->setAxisRect(key_axis->axisRect());
    end->setTypeX(QCPItemPosition::ptPlotCoords);
    end->setTypeY(QCPItemPosition::ptAxisRectRatio);
  }
  // Ratio 0 is the rect's top and 1 its bottom. Coordinates come after the types, since changing a
  // type can convert coordinates already set.
  out.line->point1->setCoords(t, 0.0);
  out.line->point2->setCoords(t, 1.0);
  QPen pen(kMarkColour, 1.2, Qt::DashLine);
  pen.setCosmetic(true);
  out.line->setPen(pen);
  out.line->setSelectable(false);
  if (text.isEmpty()) return out;

  out.label = new QCPItemText(canvas);
  out.label->setLayer(layer);
  out.label->setClipAxisRect(key_axis->axisRect());
  out.label->setClipToAxisRect(true);
  out.label->position->setAxes(key_axis, value_axis);
  out.label->position->setAxisRect(key_axis->axisRect());
  out.label->position->setTypeX(QCPItemPosition::ptPlotCoords);
  out.label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
  // 2% down from the top: 8 pixels in a rect 400 high.
  out.label->position->setCoords(t, 0.02);
  // Turned a quarter to the left about its anchor, the text's right end at
  // the top: it reads upwards just right of the line.
  out.label->setRotation(-90);
  out.label->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
  out.label->setText(text);
  out.label->setColor(kMarkColour);
  QFont font = canvas->font();
  font.setPointSizeF(8.5);
  out.label->setFont(font);
  // Alpha 200 of 255 lets what lies beneath show faintly.
  out.label->setBrush(QColor(255, 255, 255, 200));
  out.label->setPadding(QMargins(2, 1, 2, 1));
  out.label->setSelectable(false);
  return out;
}
