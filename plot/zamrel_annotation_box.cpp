#include "plot/zamrel_annotation_box.h"

#include <algorithm>

namespace {

constexpr double kOffset = 0.02;  // of the canvas, right and up from the anchor
constexpr double kEdgeWidth = 1.5;
constexpr double kMarkerEdgeWidth = 2.0;
constexpr int kFontPoints = 9;
constexpr double kPadEm = 0.3;  // padding and corner radius, in font heights
constexpr double kInside = 2.0;  // pixels between the box and the axes' edges

// The two layers of a selection, made on first use above every other layer:
// the markers, and above them the box.
QCPLayer* selection_layer(QCustomPlot* canvas, const char* name) {
  const QString markers = QStringLiteral("selection"), box = QStringLiteral("annotation");
  if (!canvas->layer(markers))
    canvas->addLayer(markers, canvas->layer(canvas->layerCount() - 1), QCustomPlot::limAbove);
  if (!canvas->layer(box)) canvas->addLayer(box, canvas->layer(markers), QCustomPlot::limAbove);
  return canvas->layer(QString::fromLatin1(name));
}

}  // namespace

ZamrelAnnotationBox::ZamrelAnnotationBox(QCustomPlot* canvas, const QPointF& anchor, const QString& text,
                                         const QColor& edge, const QRect& area)
    : QCPItemText(canvas) {
  setLayer(selection_layer(canvas, "annotation"));
  setClipToAxisRect(false);
  QFont font(QStringLiteral("Arial"), kFontPoints, QFont::Bold);
  setFont(font);
  setColor(Qt::black);
  setText(text);
  setTextAlignment(Qt::AlignLeft);
  setPen(QPen(edge, kEdgeWidth));
  setBrush(Qt::white);
  const double pad = kPadEm * QFontMetricsF(font).height();
  radius_ = pad;
  setPadding(QMargins(qRound(pad), qRound(pad), qRound(pad), qRound(pad)));

  // The box as draw() makes it: the text's bounds, the padding, half the pen.
  const QRectF text_rect =
      QFontMetricsF(font).boundingRect(QRectF(), Qt::TextDontClip | Qt::AlignLeft, text);
  const double width = text_rect.width() + 2 * qRound(pad) + kEdgeWidth;
  const double height = text_rect.height() + 2 * qRound(pad) + kEdgeWidth;
  const QRect view = canvas->viewport();
  const double dx = kOffset * view.width(), dy = kOffset * view.height();
  // Room inside the axes' edges for the antialiased rim.
  const QRectF inside = QRectF(area).adjusted(kInside, kInside, -kInside, -kInside);

  // The edge that is placed is the one nearest the anchor, so a text that
  // comes out a little wider when rendered at another scale grows away from
  // the point and stays inside.
  Qt::Alignment horizontal = Qt::AlignLeft;
  double x = anchor.x() + dx;
  if (x + width > inside.right()) {
    horizontal = Qt::AlignRight;
    x = anchor.x() - dx;
    if (x - width < inside.left()) {
      // Too wide for either side: against whichever edge leaves it inside.
      horizontal = Qt::AlignLeft;
      x = std::max(inside.left(), std::min(anchor.x() + dx, inside.right() - width));
    }
  }
  Qt::Alignment vertical = Qt::AlignBottom;
  double y = anchor.y() - dy;
  if (y - height < inside.top()) {
    vertical = Qt::AlignTop;
    y = anchor.y() + dy;
    if (y + height > inside.bottom()) {
      vertical = Qt::AlignTop;
      y = std::max(inside.top(), std::min(anchor.y() - dy - height, inside.bottom() - height));
    }
  }
  setPositionAlignment(horizontal | vertical);
  // Canvas fractions, so the box keeps its place while the axes rescale.
  position->setType(QCPItemPosition::ptViewportRatio);
  position->setCoords((x - view.left()) / view.width(), (y - view.top()) / view.height());
}

void ZamrelAnnotationBox::draw(QCPPainter* painter) {
  const QPointF pos = position->pixelPosition();
  painter->setFont(mainFont());
  QRectF text_rect = painter->fontMetrics().boundingRect(0, 0, 0, 0, Qt::TextDontClip | textAlignment(), text());
  QRectF box = text_rect.adjusted(-padding().left(), -padding().top(), padding().right(), padding().bottom());
  box.moveTopLeft(getTextDrawPoint(pos, box, positionAlignment()));
  text_rect.moveTopLeft(box.topLeft() + QPointF(padding().left(), padding().top()));
  painter->setPen(mainPen());
  painter->setBrush(mainBrush());
  painter->drawRoundedRect(box, radius_, radius_);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(mainColor()));
  painter->drawText(text_rect, Qt::TextDontClip | textAlignment(), text());
}

QCPGraph* add_selection_marker(QCustomPlot* canvas, QCPAxis* key_axis, QCPAxis* value_axis, const QPointF& point,
                               const QColor& edge, double size) {
  auto* marker = canvas->addGraph(key_axis, value_axis);
  marker->setLayer(selection_layer(canvas, "selection"));
  marker->setLineStyle(QCPGraph::lsNone);
  marker->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(edge, kMarkerEdgeWidth), Qt::white, size));
  marker->setData({point.x()}, {point.y()}, true);
  return marker;
}
