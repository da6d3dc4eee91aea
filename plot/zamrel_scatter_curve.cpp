#include "plot/zamrel_scatter_curve.h"

#include <cmath>

void ZamrelScatterCurve::start_over(const View& view) {
  view_ = view;
  marked_ = 0;
  marks_.clear();
  // A marker centred beyond the plot area still shows its edge inside it.
  const int margin = static_cast<int>(std::ceil(mScatterStyle.size() * view.device.m11())) + 2;
  cells_ = view.device.mapRect(QRectF(view.clip)).toAlignedRect().adjusted(-margin, -margin, margin, margin);
  covered_.assign(static_cast<std::size_t>(std::max(0, cells_.width())) * static_cast<std::size_t>(std::max(0, cells_.height())),
                  false);
}

void ZamrelScatterCurve::draw(QCPPainter* painter) {
  if (!mKeyAxis || !mValueAxis || mScatterStyle.isNone()) return;
  const View view{mKeyAxis->range(), mValueAxis->range(), clipRect(), painter->deviceTransform()};
  const int count = mDataContainer->size();
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  const bool grew_only =
      marked_ <= count && (marked_ == 0 || (same(mDataContainer->at(marked_ - 1)->key, last_key_) &&
                                           same(mDataContainer->at(marked_ - 1)->value, last_value_)));
  if (!(view == view_) || !grew_only) start_over(view);
  for (int k = marked_; k < count; ++k) {
    const QCPCurveData* point = mDataContainer->at(k);
    // A point with a value that is not a number is not drawn.
    if (!std::isfinite(point->key) || !std::isfinite(point->value)) continue;
    const QPointF at = coordsToPixels(point->key, point->value);
    const QPointF on_device = view.device.map(at);
    const double x = std::floor(on_device.x()) - cells_.left(), y = std::floor(on_device.y()) - cells_.top();
    if (!(x >= 0 && y >= 0 && x < cells_.width() && y < cells_.height())) continue;
    const std::size_t cell =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(cells_.width()) + static_cast<std::size_t>(x);
    if (covered_[cell]) continue;
    covered_[cell] = true;
    marks_.push_back(at);
  }
  if (count > 0) {
    marked_ = count;
    last_key_ = mDataContainer->at(count - 1)->key;
    last_value_ = mDataContainer->at(count - 1)->value;
  }
  drawScatterPlot(painter, marks_, mScatterStyle);
}
