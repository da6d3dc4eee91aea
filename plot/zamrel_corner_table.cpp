#include "plot/zamrel_corner_table.h"

#include <algorithm>

namespace {

constexpr int kFontPoints = 8;
constexpr double kInset = 6.0;     // pixels between the box and the axes' edges
constexpr double kPadding = 5.0;   // inside the box
constexpr double kColumnGap = 10.0;
const QColor kEdge(0x33, 0x33, 0x33);
const QColor kFill(0xff, 0xff, 0xff, 235);

QCPLayer* table_layer(QCustomPlot* canvas) {
  const QString name = QStringLiteral("corner");
  if (!canvas->layer(name)) {
    canvas->addLayer(name, canvas->layer(canvas->layerCount() - 1), QCustomPlot::limAbove);
    canvas->layer(name)->setMode(QCPLayer::lmLogical);
  }
  return canvas->layer(name);
}

}  // namespace

ZamrelCornerTable::ZamrelCornerTable(QCPAxisRect* rect, std::vector<QStringList> rows, bool right_to_left)
    : QCPAbstractItem(rect->parentPlot()), rect_(rect), rows_(std::move(rows)), right_to_left_(right_to_left),
      font_(QStringLiteral("Arial"), kFontPoints) {
  setLayer(table_layer(rect->parentPlot()));
  setClipAxisRect(rect);
  setClipToAxisRect(true);
  setSelectable(false);
}

std::vector<double> ZamrelCornerTable::column_widths(const QFontMetricsF& metrics) const {
  std::size_t columns = 0;
  for (const QStringList& row : rows_) columns = std::max(columns, static_cast<std::size_t>(row.size()));
  std::vector<double> widths(columns, 0.0);
  // A cell that runs to the end does not widen its own column.
  for (const QStringList& row : rows_) {
    for (int c = 0; c < row.size(); ++c) {
      const bool runs_on = c == row.size() - 1 && static_cast<std::size_t>(row.size()) < columns;
      if (!runs_on) widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], metrics.horizontalAdvance(row[c]));
    }
  }
  // What runs on still has to fit in the columns it covers.
  for (const QStringList& row : rows_) {
    if (row.isEmpty() || static_cast<std::size_t>(row.size()) >= columns) continue;
    const std::size_t from = static_cast<std::size_t>(row.size()) - 1;
    double room = 0;
    for (std::size_t c = from; c < columns; ++c) room += widths[c] + (c > from ? kColumnGap : 0.0);
    const double need = metrics.horizontalAdvance(row.back());
    if (need > room) widths[columns - 1] += need - room;
  }
  return widths;
}

QRectF ZamrelCornerTable::box() const {
  const QFontMetricsF metrics(font_);
  const std::vector<double> widths = column_widths(metrics);
  double width = 2 * kPadding;
  for (std::size_t c = 0; c < widths.size(); ++c) width += widths[c] + (c > 0 ? kColumnGap : 0.0);
  const double height = 2 * kPadding + metrics.height() * static_cast<double>(rows_.size());
  const QRectF area = rect_->rect();
  // The top right corner in either direction: the legend holds the top left.
  return QRectF(area.right() - kInset - width, area.top() + kInset, width, height);
}

double ZamrelCornerTable::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void ZamrelCornerTable::draw(QCPPainter* painter) {
  const QFontMetricsF metrics(font_);
  const std::vector<double> widths = column_widths(metrics);
  const QRectF frame = box();
  painter->setPen(QPen(kEdge, 1.0));
  painter->setBrush(kFill);
  painter->drawRoundedRect(frame, kPadding, kPadding);
  painter->setFont(font_);
  painter->setPen(Qt::black);
  painter->setBrush(Qt::NoBrush);
  const double line = metrics.height();
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const QStringList& row = rows_[r];
    const double top = frame.top() + kPadding + line * static_cast<double>(r);
    // Each cell's extent, measured from the box's start edge.
    double start = 0;
    for (int c = 0; c < row.size(); ++c) {
      const std::size_t column = static_cast<std::size_t>(c);
      double extent = widths[column];
      if (c == row.size() - 1) {
        for (std::size_t k = column + 1; k < widths.size(); ++k) extent += kColumnGap + widths[k];
      }
      const double x = right_to_left_ ? frame.right() - kPadding - start - extent : frame.left() + kPadding + start;
      // Labels sit at the start edge, values at the far edge of their cell.
      // Absolute: Qt would otherwise mirror the alignment of a cell whose own
      // text is Hebrew, and a column's heading would leave its numbers.
      Qt::Alignment align = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
      if (right_to_left_) align = c == 0 ? Qt::AlignRight : Qt::AlignLeft;
      align |= Qt::AlignAbsolute;
      painter->drawText(QRectF(x, top, extent, line), align | Qt::AlignVCenter | Qt::TextDontClip, row[c]);
      start += widths[column] + kColumnGap;
    }
  }
}
