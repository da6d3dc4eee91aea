/*
 * Draws dense plot content into a private pixel buffer and copies the inked part to a painter. A
 * frame runs from begin() to end(): bars and capsules become row spans per device column, fill()
 * merges and colours them, while stamps and lines go straight into the pixels. Whatever is written
 * also widens the dirty rectangle, which limits both the copy in end() and the clearing in the
 * next begin(). Spans still gathered are not visible until fill(), so its place among the stamps
 * and lines decides what lies on top.
 */
#include "plot/zamrel_pixel_ink.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// A plain cast rounds towards zero and would pull -0.5 into row 0; floor puts it in row -1, where
// it is clipped.
int floor_int(double v) { return static_cast<int>(std::floor(v)); }

// Premultiplied source over destination.
QRgb over(QRgb s, QRgb d) {
  // The source is already multiplied by its alpha, so only the destination is weighted: red 128 at
  // alpha 128 over opaque red 255 gives 128 + 255 * 127 / 255 = 255.
  const int keep = 255 - qAlpha(s);
  return qRgba(qRed(s) + qRed(d) * keep / 255, qGreen(s) + qGreen(d) * keep / 255, qBlue(s) + qBlue(d) * keep / 255,
               qAlpha(s) + qAlpha(d) * keep / 255);
}

}  // namespace

void ZamrelPixelInk::begin(const QRect& area, double scale) {
  // A frame begun and never laid leaves its ink to clear too.
  if (open_) last_ |= dirty_;
  open_ = true;
  const int columns = std::max(1, static_cast<int>(std::ceil(area.width() * scale)));
  const int rows = std::max(1, static_cast<int>(std::ceil(area.height() * scale)));
  if (columns != columns_ || rows != rows_) {
    columns_ = columns;
    rows_ = rows;
    // Assigning zeros clears the whole layer, so the old dirty area, measured for other
    // dimensions, is not needed here.
    pixels_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    spans_.assign(static_cast<std::size_t>(columns), {});
  } else if (!last_.isEmpty()) {
    // Only what the last frame inked needs clearing.
    for (int x = last_.left(); x <= last_.right(); ++x)
      std::fill(column(x) + last_.top(), column(x) + last_.bottom() + 1, 0);
  }
  last_ = QRect();
  area_ = area;
  scale_ = scale;
  dirty_ = QRect();
  // An empty column range, crossed over so that the first span sets both ends through min and max.
  span_left_ = columns_;
  span_right_ = -1;
}

// Position and width are rounded separately, so bars of one width cover equally many columns
// wherever they fall. At scale 2 with the area at 0, a bar from 10.3 to 10.4 and 0.2 wide gets row
// 20 alone and, as 0.4 rounds to 0, the minimum of one column.
void ZamrelPixelInk::bar(double left, double width, double top, double bottom) {
  const int x0 = static_cast<int>(std::lround((left - area_.left()) * scale_));
  const int count = std::max(1, static_cast<int>(std::lround(width * scale_)));
  const int y0 = floor_int((top - area_.top()) * scale_);
  const int y1 = floor_int((bottom - area_.top()) * scale_);
  for (int x = x0; x < x0 + count; ++x) span(x, y0, y1);
}

// The one place where bars and capsules are clipped: fill() writes its spans without a bounds
// check.
void ZamrelPixelInk::span(int x, int top, int bottom) {
  if (x < 0 || x >= columns_) return;
  top = std::max(0, top);
  bottom = std::min(rows_ - 1, bottom);
  if (top > bottom) return;
  spans_[static_cast<std::size_t>(x)].push_back({top, bottom});
  span_left_ = std::min(span_left_, x);
  span_right_ = std::max(span_right_, x);
}

void ZamrelPixelInk::capsule(double x, double diameter, double top, double bottom) {
  const double r = diameter * scale_ / 2;
  const double cx = (x - area_.left()) * scale_;
  const double y0 = (top - area_.top()) * scale_, y1 = (bottom - area_.top()) * scale_;
  // Each device column the discs reach, as far up and down as they reach it.
  for (int dx = floor_int(cx - r); dx <= floor_int(cx + r); ++dx) {
    const double off = dx + 0.5 - cx;
    // The column's centre lies outside the disc; going on would take the root of a negative
    // number.
    if (std::abs(off) > r) continue;
    const double h = std::sqrt(r * r - off * off);
    // The halves select rows whose centres lie inside. With radius 2, centre column 10 and both
    // ends at row 20, column 8 has off = -1.5 and h = 1.32, which gives rows 19 to 20.
    span(dx, floor_int(y0 - h + 0.5), floor_int(y1 + h - 0.5));
  }
}

void ZamrelPixelInk::fill(QRgb colour) {
  const QRgb ink = qPremultiply(colour);
  for (int x = span_left_; x <= span_right_; ++x) {
    std::vector<Span>& spans = spans_[static_cast<std::size_t>(x)];
    if (spans.empty()) continue;
    // Sorted by top, a span can only join the current run or begin a new one, so one pass is
    // enough.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.top < b.top; });
    QRgb* pixels = column(x);
    // Each run of overlapping bars is filled once.
    Span run = spans.front();
    const auto put = [&](const Span& s) {
      std::fill(pixels + s.top, pixels + s.bottom + 1, ink);
      dirty_ |= QRect(x, s.top, 1, s.bottom - s.top + 1);
    };
    for (std::size_t i = 1; i < spans.size(); ++i) {
      // Touching spans join too: 2-5, 4-8, 9-9 and 12-13 become the runs 2-9 and 12-13.
      if (spans[i].top > run.bottom + 1) {
        put(run);
        run = spans[i];
      } else {
        run.bottom = std::max(run.bottom, spans[i].bottom);
      }
    }
    put(run);
    // Clearing keeps the vector's capacity, so later frames can gather spans without allocating
    // again.
    spans.clear();
  }
  span_left_ = columns_;
  span_right_ = -1;
}

// Scan lines are read as QRgb, so the mark needs 32-bit pixels, and it must not be empty because
// its middle pixel is read.
void ZamrelPixelInk::set_mark(const QImage& mark) {
  mark_width_ = mark.width();
  mark_height_ = mark.height();
  const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(mark.constScanLine(y))[x]; };
  // The colour of the mark's opaque middle: its runs are filled, the rest
  // of its pixels blended one by one.
  solid_colour_ = pixel(mark_width_ / 2, mark_height_ / 2);
  if (qAlpha(solid_colour_) != 255) solid_colour_ = 0;
  mark_.assign(static_cast<std::size_t>(mark_width_), {});
  for (int x = 0; x < mark_width_; ++x) {
    MarkColumn& c = mark_[static_cast<std::size_t>(x)];
    for (int y = 0; y < mark_height_; ++y) {
      const QRgb p = pixel(x, y);
      const bool solid = solid_colour_ != 0 && p == solid_colour_;
      // One solid run is kept per column. With rows 1 to 3 and 5 in the solid colour, the run is 1
      // to 3, and row 5 goes to the edge list, where blending an opaque pixel gives the same
      // result.
      if (solid && (c.solid_bottom < c.solid_top || c.solid_bottom == y - 1)) {
        if (c.solid_bottom < c.solid_top) c.solid_top = y;
        c.solid_bottom = y;
      } else if (qAlpha(p) != 0) {
        c.edge.emplace_back(y, p);
      }
    }
  }
}

void ZamrelPixelInk::stamp(double x, double y) {
  const int x0 = static_cast<int>(std::lround((x - area_.left()) * scale_ - mark_width_ / 2.0));
  const int y0 = static_cast<int>(std::lround((y - area_.top()) * scale_ - mark_height_ / 2.0));
  // Columns are clipped once here, which keeps both `column(xx)` and the index `xx - x0` in range;
  // rows are clipped per run and per edge pixel.
  const int cx0 = std::max(0, x0), cx1 = std::min(columns_ - 1, x0 + mark_width_ - 1);
  if (cx0 > cx1 || y0 >= rows_ || y0 + mark_height_ <= 0) return;
  for (int xx = cx0; xx <= cx1; ++xx) {
    const MarkColumn& c = mark_[static_cast<std::size_t>(xx - x0)];
    QRgb* pixels = column(xx);
    if (c.solid_bottom >= c.solid_top) {
      const int top = std::max(0, y0 + c.solid_top), bottom = std::min(rows_ - 1, y0 + c.solid_bottom);
      if (top <= bottom) std::fill(pixels + top, pixels + bottom + 1, solid_colour_);
    }
    for (const auto& [row, p] : c.edge) {
      const int yy = y0 + row;
      if (yy >= 0 && yy < rows_) pixels[yy] = over(p, pixels[yy]);
    }
  }
  dirty_ |= QRect(QPoint(cx0, std::max(0, y0)), QPoint(cx1, std::min(rows_, y0 + mark_height_) - 1));
}

void ZamrelPixelInk::lines(const QVector<QLineF>& segments, const QPen& pen, bool antialiased) {
  if (segments.isEmpty()) return;
  // The same memory seen as an image whose rows are the layer's columns; the
  // painter's transform swaps the axes to match.
  QImage transposed(reinterpret_cast<uchar*>(pixels_.data()), rows_, columns_, rows_ * static_cast<int>(sizeof(QRgb)),
                    QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&transposed);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
  // Maps plot y to the image's x and plot x to its y. With the area at (50, 10) and scale 2, the
  // point (60, 30) lands at x = 40, y = 20: row 40 of device column 20.
  painter.setTransform(QTransform(0, scale_, scale_, 0, -scale_ * area_.top(), -scale_ * area_.left()));
  painter.setPen(pen);
  painter.drawLines(segments);
  painter.end();
  // Everything a segment can touch, with its pen and the antialiased rim.
  const double reach = pen.widthF() / 2 + 2;
  for (const QLineF& s : segments) {
    const QRect device(QPoint(floor_int((std::min(s.x1(), s.x2()) - reach - area_.left()) * scale_),
                              floor_int((std::min(s.y1(), s.y2()) - reach - area_.top()) * scale_)),
                       QPoint(static_cast<int>(std::ceil((std::max(s.x1(), s.x2()) + reach - area_.left()) * scale_)),
                              static_cast<int>(std::ceil((std::max(s.y1(), s.y2()) + reach - area_.top()) * scale_))));
    // Clipped to the layer, since end() and the next begin() use this rectangle to address pixels
    // directly.
    dirty_ |= device.intersected(QRect(0, 0, columns_, rows_));
  }
}

void ZamrelPixelInk::end(QPainter* target) {
  open_ = false;
  last_ = dirty_;
  if (dirty_.isEmpty()) return;
  // The output image only grows and is reused, so it may be larger than the inked part; hence the
  // stride taken from the image and the source rectangle in the draw.
  if (out_.width() < dirty_.width() || out_.height() < dirty_.height()) {
    out_ = QImage(std::max(out_.width(), dirty_.width()), std::max(out_.height(), dirty_.height()),
                  QImage::Format_ARGB32_Premultiplied);
  }
  // Back to rows, four by four: four columns' pixels of four rows are
  // loaded and stored as four rows' pixels of four columns.
  const int left = dirty_.left(), top = dirty_.top();
  const int width = dirty_.width(), height = dirty_.height();
  const std::size_t stride = static_cast<std::size_t>(out_.bytesPerLine()) / sizeof(QRgb);
  QRgb* out = reinterpret_cast<QRgb*>(out_.bits());
  // For 10 × 7 pixels the blocks cover 8 × 4; the last loop takes rows 4 to 6 of the first eight
  // columns and all rows of the other two.
  const int whole_x = width / 4 * 4, whole_y = height / 4 * 4;
  for (int x = 0; x < whole_x; x += 4) {
    const QRgb* c0 = column(left + x) + top;
    const QRgb* c1 = column(left + x + 1) + top;
    const QRgb* c2 = column(left + x + 2) + top;
    const QRgb* c3 = column(left + x + 3) + top;
    for (int y = 0; y < whole_y; y += 4) {
      // Unaligned loads, because the inked part may start at any row. The float casts leave the
      // bits as they are, and the transpose only moves them.
      __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + y)));
      __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + y)));
      __m128 c = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c2 + y)));
      __m128 d = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c3 + y)));
      _MM_TRANSPOSE4_PS(a, b, c, d);
      QRgb* to = out + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_castps_si128(a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + stride), _mm_castps_si128(b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * stride), _mm_castps_si128(c));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * stride), _mm_castps_si128(d));
    }
  }
  // The edges that do not fill four by four.
  for (int x = 0; x < width; ++x) {
    const QRgb* from = column(left + x) + top;
    for (int y = x < whole_x ? whole_y : 0; y < height; ++y)
      out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = from[y];
  }
  // Laid on whole device pixels, unscaled: through the painter's scale (a
  // saved image's) the layer was resampled, and rounding could put it a
  // device row or column off, depending on where its inked part began.
  const QPointF origin = target->deviceTransform().map(QPointF(area_.left(), area_.top()));
  const double ratio = target->device()->devicePixelRatioF();
  out_.setDevicePixelRatio(ratio);
  target->save();
  target->resetTransform();
  // Drawing positions are in units of the device pixel ratio: an origin at 100.4 with `left` 6 and
  // ratio 2 is drawn at 53, which is device pixel 106.
  target->drawImage(QPointF((std::round(origin.x()) + left) / ratio, (std::round(origin.y()) + top) / ratio), out_,
                    QRect(0, 0, width, height));
  target->restore();
}
