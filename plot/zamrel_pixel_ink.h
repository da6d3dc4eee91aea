#pragma once

#include <QImage>
#include <QLineF>
#include <QPen>
#include <QRect>
#include <QVector>
#include <vector>

class QPainter;

// A layer over the plot area that a dense line inks whole device pixels
// into, then lays over the plot in one draw. Bars are gathered per device
// column and filled once where they overlap, as runs of memory: the layer
// keeps its pixels column by column. (A painter call per bar cost more than
// its pixels, bars written row by row touched a cache line per pixel, and
// a dense line's markers overlap seven deep.) Coordinates are the plot's
// pixels; the layer has `scale` device pixels for each of them.
class ZamrelPixelInk {
 public:
  // Starts a frame over `area`, clear.
  void begin(const QRect& area, double scale);
  // Device columns from `left` over `width`, rows from the one holding `top`
  // to the one holding `bottom`: at least one pixel each way. Inked by the
  // next fill().
  void bar(double left, double width, double top, double bottom);
  // Every disc of `diameter` with its centre on the upright line from
  // (x, top) to (x, bottom): the markers of a column stacked together.
  void capsule(double x, double diameter, double top, double bottom);
  // Inks the bars and capsules given since the last fill in `colour`.
  void fill(QRgb colour);
  // The mark that stamp() puts down: premultiplied, `scale` device pixels per
  // plot pixel.
  void set_mark(const QImage& mark);
  // The mark centred on (x, y), blended over.
  void stamp(double x, double y);
  // Stroked with a painter: for the few long segments of a sparse line.
  void lines(const QVector<QLineF>& segments, const QPen& pen, bool antialiased);
  // Lays what was inked over `target`.
  void end(QPainter* target);
  // Begun over `area` at `scale` and not yet laid.
  bool open_over(const QRect& area, double scale) const { return open_ && area == area_ && scale == scale_; }
  bool open() const { return open_; }

 private:
  struct Span {
    int top, bottom;
  };
  // One column of the mark: the opaque rows, and the others it covers.
  struct MarkColumn {
    int solid_top = 0, solid_bottom = -1;
    std::vector<std::pair<int, QRgb>> edge;
  };

  void span(int x, int top, int bottom);
  QRgb* column(int x) { return pixels_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(rows_); }

  std::vector<QRgb> pixels_;  // column by column, premultiplied
  int columns_ = 0, rows_ = 0;
  QRect area_;
  double scale_ = 1;
  std::vector<std::vector<Span>> spans_;  // per device column, until fill()
  int span_left_ = 0, span_right_ = -1;   // columns holding spans
  std::vector<MarkColumn> mark_;
  int mark_width_ = 0, mark_height_ = 0;
  QRgb solid_colour_ = 0;  // the mark's opaque pixels
  QRect dirty_;            // device pixels inked this frame
  QRect last_;             // and in the last one, to clear
  bool open_ = false;      // begun, not yet ended
  QImage out_;             // the inked part, row by row, as the painter takes it
};
