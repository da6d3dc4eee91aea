/*
 * Draws a scatter curve from a cached image, so a replot adds only the markers of new points. The
 * cache holds for one view, meaning the axis ranges, clip rectangle and device transform; a change
 * in these, or data that no longer continues what was drawn, starts it over. A coverage grid with
 * a cell per device pixel drops markers that would fall on one already drawn.
 */
#include "plot/zamrel_scatter_curve.h"

#include <cmath>

// Resets the image, the grid and the count of handled points together, as they describe the same
// markers; draw() then goes through the data from point 0.
void ZamrelScatterCurve::start_over(const View& view) {
  view_ = view;
  marked_ = 0;
  // A marker centred beyond the plot area still shows its edge inside it.
  const int margin = static_cast<int>(std::ceil(mScatterStyle.size() * std::abs(view.device.m11()))) + 2;
  cells_ = view.device.mapRect(QRectF(view.clip)).toAlignedRect().adjusted(-margin, -margin, margin, margin);
  covered_.assign(static_cast<std::size_t>(std::max(0, cells_.width())) * static_cast<std::size_t>(std::max(0, cells_.height())),
                  false);
  ink_ = QImage(cells_.size(), QImage::Format_ARGB32_Premultiplied);
  ink_.fill(Qt::transparent);
}

void ZamrelScatterCurve::draw(QCPPainter* painter) {
  if (!mKeyAxis || !mValueAxis || mScatterStyle.isNone()) return;
  const View view{mKeyAxis->range(), mValueAxis->range(), clipRect(), painter->deviceTransform()};
  const int count = mDataContainer->size();
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  // The count is tested first, so the last handled point can be read. With 500 handled and 520
  // present, point 499 is compared and 500 to 519 are drawn.
  const bool grew_only =
      marked_ <= count && (marked_ == 0 || (same(mDataContainer->at(marked_ - 1)->key, last_key_) &&
                                           same(mDataContainer->at(marked_ - 1)->value, last_value_)));
  if (!(view == view_) || !grew_only || ink_.isNull()) start_over(view);
  if (cells_.isEmpty()) return;
  if (marked_ < count) {
    // The new markers go into the image in device pixels, drawn as the
    // painter would draw them.
    QCPPainter ink(&ink_);
    // The left transform applies first: plot to device pixels, then to the image's own corner.
    ink.setTransform(view.device * QTransform::fromTranslate(-cells_.left(), -cells_.top()));
    ink.setMode(QCPPainter::pmNoCaching, true);
    ink.setRenderHint(QPainter::Antialiasing, painter->testRenderHint(QPainter::Antialiasing));
    applyScattersAntialiasingHint(&ink);
    mScatterStyle.applyTo(&ink, mPen);
    for (int k = marked_; k < count; ++k) {
      const QCPCurveData* point = mDataContainer->at(k);
      // A point with a value that is not a number is not drawn.
      if (!std::isfinite(point->key) || !std::isfinite(point->value)) continue;
      const QPointF at = coordsToPixels(point->key, point->value);
      const QPointF on_device = view.device.map(at);
      const double x = std::floor(on_device.x()) - cells_.left(), y = std::floor(on_device.y()) - cells_.top();
      // Written as a negation so that a NaN position is rejected too, before it is turned into an
      // index.
      if (!(x >= 0 && y >= 0 && x < cells_.width() && y < cells_.height())) continue;
      const std::size_t cell =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(cells_.width()) + static_cast<std::size_t>(x);
      // Points at device x 120.2 and 120.7 in the same row share a cell, so only the first is
      // drawn.
      if (covered_[cell]) continue;
      covered_[cell] = true;
      mScatterStyle.drawShape(&ink, at);
    }
    // Skipped points count as handled too, which keeps this an index into the data.
    marked_ = count;
    last_key_ = mDataContainer->at(count - 1)->key;
    last_value_ = mDataContainer->at(count - 1)->value;
  }
  // Laid over the plot pixel for pixel: the painter's own scale undone.
  painter->save();
  painter->setClipRect(clipRect());
  // Read left to right: image to device pixels, back through the full device transform, then the
  // world transform that setTransform() replaces. What the painter adds afterwards cancels out,
  // leaving a plain shift.
  painter->setTransform(QTransform::fromTranslate(cells_.left(), cells_.top()) * view.device.inverted() *
                        painter->worldTransform());
  painter->drawImage(QPointF(0, 0), ink_);
  painter->restore();
}
