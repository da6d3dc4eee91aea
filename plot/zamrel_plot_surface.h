#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "plot/zamrel_dense_graph.h"

class QCPAxis;
class QCPAxisRect;
class QCPCurve;
class QCPGraph;
class QCPLayer;
class QCPItemText;
class QCPTextElement;
class QObject;
class QCustomPlot;
class QWidget;

// The figure's nominal size; the canvas itself fills its frame.
struct ZamrelFigure {
  double width_inches = 8.0;
  double height_inches = 5.0;
  int dpi = 100;
};

// The plot surface: the canvas, its main axes and, in the Monitor layout, the
// twin right-hand axis. A re-layout empties it; objects drawn before it are
// gone, and the QPointers to them read null.
class ZamrelPlotSurface {
 public:
  explicit ZamrelPlotSurface(QWidget* parent);
  ~ZamrelPlotSurface();
  ZamrelPlotSurface(const ZamrelPlotSurface&) = delete;
  ZamrelPlotSurface& operator=(const ZamrelPlotSurface&) = delete;

  // Takes away the twin axis, every drawn object, the labels, title and legend.
  void clear();
  // Empty live time graph: voltage on the left axis, current on the twin.
  void make_monitor_layout();
  // Empty V/I scatter; with `swap_axes` current is on x and voltage on y.
  void make_button_layout(bool swap_axes);

  void draw_now();
  void request_redraw();

  // A plot text: the text as looked up, protected from a second reordering
  // when it is already in visual order.
  static QString plot_text(const char* key);
  // The same for a text already looked up and filled in, in logical order.
  static QString plot_string(const std::string& logical);

  // Marker sizes are given in points, as for print; the canvas draws pixels.
  double points_to_pixels(double points) const { return points * figure.dpi / 72.0; }

  ZamrelFigure figure;
  QCustomPlot* canvas = nullptr;
  QCPAxisRect* ax = nullptr;
  QCPAxis* ax2 = nullptr;  // the twin axis; null outside the Monitor layout
  // Dense lines that draw the window's reading of each history in place.
  QPointer<ZamrelDenseGraph> line_voltage;
  QPointer<ZamrelDenseGraph> line_current;
  // A curve, not a graph line: its points keep the order of capture, so
  // point k is captured point k and table row k.
  QPointer<QCPCurve> scatter_vi;
  QCPTextElement* title = nullptr;

 private:
  void style_grid();
  // Before each replot: a note at the foot of the axes while a value drawn
  // lies past what the axes can show, which the lines draw on their edge.
  void note_off_scale();
  bool anything_off_scale() const;
  QPointer<QCPItemText> off_scale_note_;
  // Ends the replot hook with the surface, which the canvas may outlive.
  std::unique_ptr<QObject> hooks_;
  // The y axes get a fixed width; with `twin` the right one too.
  void fix_side_margins(bool twin);
  QCPLayer* twin_layer_ = nullptr;
  // Whether a frame's first turn is queued. The queued call holds a share of
  // its own: it runs as long as the canvas lives, which may outlast the surface.
  std::shared_ptr<bool> columns_queued_ = std::make_shared<bool>(false);
};
