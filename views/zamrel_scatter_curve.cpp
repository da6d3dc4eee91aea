#include "views/zamrel_scatter_curve.h"

#include <cmath>
#include <vector>

void ZamrelScatterCurve::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& points,
                                         const QCPScatterStyle& style) const {
  // Pixels of the device, whatever scale the painter draws at (an image
  // saved at print resolution has more of them).
  const QTransform to_device = painter->deviceTransform();
  const QRect cells = to_device.mapRect(QRectF(clipRect())).toAlignedRect().adjusted(-64, -64, 64, 64);
  std::vector<bool> covered(static_cast<std::size_t>(cells.width()) * static_cast<std::size_t>(cells.height()));
  QVector<QPointF> kept;
  for (const QPointF& point : points) {
    const QPointF at = to_device.map(point);
    const double x = std::floor(at.x()) - cells.left(), y = std::floor(at.y()) - cells.top();
    // Beyond the cells (or not a number): drawn as it is, as the curve would.
    if (!(x >= 0 && y >= 0 && x < cells.width() && y < cells.height())) {
      kept.push_back(point);
      continue;
    }
    const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(cells.width()) + static_cast<std::size_t>(x);
    if (covered[cell]) continue;
    covered[cell] = true;
    kept.push_back(point);
  }
  QCPCurve::drawScatterPlot(painter, kept, style);
}
