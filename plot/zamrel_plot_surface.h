#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "analysis/zamrel_key_axis.h"
#include "plot/zamrel_dense_graph.h"

class QCPAxis;
class QCPAxisRect;
class QCPCurve;
class QCPGraph;
class QCPLayer;
class QCPLayoutGrid;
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

// How one board's Monitor lines look: their legend entries and colours,
// and whether the board has the sensor of each (a line of a sensor it
// lacks is neither drawn nor listed).
struct ZamrelLineLook {
  std::string uuid;
  QString voltage_name, current_name;
  QColor voltage, current;
  bool has_voltage = true, has_current = true;
};

// The Monitor lines of one board, voltage on the left axis and current on
// the twin; each reads null once a re-layout took it away.
struct ZamrelBoardLines {
  std::string uuid;
  QPointer<ZamrelDenseGraph> voltage;
  QPointer<ZamrelDenseGraph> current;
};

// How one board's captured points look in the Button layout.
struct ZamrelPointsLook {
  std::string uuid;
  QString name;
  QColor colour;
};

// The captured points of one board; null once a re-layout took them away.
struct ZamrelBoardPoints {
  std::string uuid;
  QPointer<QCPCurve> curve;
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
  // Empty live time graph: voltage on the left axis, current on the twin,
  // one pair of lines for no board in particular (its UUID empty) until
  // set_board_lines gives the boards'.
  void make_monitor_layout();
  // The Monitor layout's horizontal axis label and title for what its keys
  // count: time (as the layout starts), charge or energy.
  void show_key_axis(ZamrelKeyAxis axis);
  // Empty V/I scatter for no board in particular until set_board_points;
  // with `swap_axes` current is on x and voltage on y.
  void make_button_layout(bool swap_axes);

  // The Monitor lines of the boards of `looks`, in that order, each with its
  // look: the lines of a board already drawn stay (with their samples),
  // those of a board not among them go, and the pair for no board in
  // particular becomes the first new board's. The legend lists them in
  // order, voltage before current; `below` puts it under the axes, two
  // boards to a row, where many lines leave the plot its data.
  void set_board_lines(const std::vector<ZamrelLineLook>& looks, bool below);
  // The same for the captured points of each board of `looks`, in the
  // Button layout; the legend keeps its other entries after them.
  void set_board_points(const std::vector<ZamrelPointsLook>& looks);
  // The lines or points of the board `uuid`; null when it has none.
  const ZamrelBoardLines* lines_of(const std::string& uuid) const;
  QCPCurve* points_of(const std::string& uuid) const;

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
  // Dense lines that draw the window's reading of each history in place,
  // per board in the order set_board_lines gave; empty outside the Monitor
  // layout.
  std::vector<ZamrelBoardLines> board_lines;
  // Curves, not graph lines: their points keep the order of capture, so
  // point k of a board is its captured point k and its table row k. Empty
  // outside the Button layout.
  std::vector<ZamrelBoardPoints> board_points;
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
  ZamrelBoardLines make_lines(const std::string& uuid);
  // The Monitor lines share one ink layer in the order they are drawn, and
  // each current pairs with its board's voltage for the stretch's energy.
  void chain_lines();
  // The legend inside the axes at `alignment`, or under them.
  void put_legend_inside(Qt::Alignment alignment);
  void put_legend_below();
  // Where the legend stands under the axes; null while it is inside.
  QPointer<QCPLayoutGrid> legend_row_;
  QCPLayer* twin_layer_ = nullptr;
  // Whether a frame's first turn is queued. The queued call holds a share of
  // its own: it runs as long as the canvas lives, which may outlast the surface.
  std::shared_ptr<bool> columns_queued_ = std::make_shared<bool>(false);
};
