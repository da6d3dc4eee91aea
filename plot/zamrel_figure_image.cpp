/*
 * Renders the plot canvas to an image, cuts away its blank borders and writes it to disk. The
 * scale is bounded before rendering, and the format name is derived from the path's extension. The
 * functions keep no state of their own, so results pass between them through the caller.
 */
#include "plot/zamrel_figure_image.h"

#include <qcustomplot.h>

#include <QFileInfo>
#include <QImageWriter>
#include <malloc.h>

#include <cmath>
#include <cstring>

QImage render_figure(QCustomPlot* canvas, double scale) { return canvas->toPixmap(0, 0, scale).toImage(); }

double figure_scale(int width, int height, double wanted, double max_pixels) {
  const double pixels = static_cast<double>(width) * height * wanted * wanted;
  if (width <= 0 || height <= 0 || pixels <= max_pixels) return wanted;
  // The pixel count goes with the square of the scale, hence the root: 4000 × 3000 at a wanted 3
  // makes 108 million, and a limit of 48 million gives 3 × sqrt(48 / 108) = 2.
  return wanted * std::sqrt(max_pixels / pixels);
}

void give_back_free_memory() { ::malloc_trim(0); }

QImage crop_to_content(const QImage& source, int margin, const QColor& background) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const QRgb bg = background.rgb() | 0xff000000u;
  const int w = image.width(), h = image.height();
  auto row_blank = [&](int y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if ((line[x] | 0xff000000u) != bg) return false;
    }
    return true;
  };
  int top = 0, bottom = h - 1;
  while (top < h && row_blank(top)) ++top;
  if (top == h) return source;
  while (bottom > top && row_blank(bottom)) --bottom;
  // Both bounds start crossed over and are set by row `top`, which is known to hold content; later
  // rows search only the columns still outside them.
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < left; ++x) {
      if ((line[x] | 0xff000000u) != bg) {
        left = x;
        break;
      }
    }
    for (int x = w - 1; x > right; --x) {
      if ((line[x] | 0xff000000u) != bg) {
        right = x;
        break;
      }
    }
  }
  const QRect content(QPoint(left, top), QPoint(right, bottom));
  // The clip to the source is needed because QImage::copy pads whatever lies beyond the edges.
  return source.copy(content.adjusted(-margin, -margin, margin, margin) & source.rect());
}

const char* image_format_for(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("png")) return "PNG";
  if (suffix == QLatin1String("jpg")) return "JPEG";
  return nullptr;
}

bool write_image(QImage image, const QString& path, const char* format, int dpi, QString& error) {
  // The resolution is kept per metre: 300 dpi becomes 11811.
  const int dots_per_meter = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dots_per_meter);
  image.setDotsPerMeterY(dots_per_meter);
  QImageWriter writer(path, format);
  if (std::strcmp(format, "JPEG") == 0) writer.setQuality(95);
  if (writer.write(image)) return true;
  error = writer.errorString();
  return false;
}
