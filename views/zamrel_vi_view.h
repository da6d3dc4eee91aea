#pragma once

#include <QPointer>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "samples/zamrel_capture_point.h"
#include "views/zamrel_view_context.h"
#include "widgets/zamrel_once_per_turn.h"

class QCPGraph;

// Captured points of Button mode: one entry per capture in each list.
struct ViData {
  std::vector<double> voltage;
  std::vector<double> current;
  std::vector<double> time;  // seconds into the run, as the table shows them
  // The UUID of the board whose press made each point; a point given
  // without one belongs to no board in particular.
  std::vector<std::string> board;
};

// The V/I characteristic of Button mode: the captured points of every
// board, each board's drawn in its colour in either orientation, and the
// least-squares line with its R² through the points of the table's board.
// A capture without both sensors or without samples, and a fit over points
// that allow none, are logged and change nothing.
class ZamrelViView {
 public:
  explicit ZamrelViView(const ZamrelViewContext& context) : context_(context) {}
  ZamrelViView(const ZamrelViView&) = delete;
  ZamrelViView& operator=(const ZamrelViView&) = delete;

  // A press of the button of the board `uuid`: one averaged point of that
  // board's own sensors into the table, and into the scatter once the
  // presses of this turn are all in. Gives the point with the UUID of its
  // board; nothing when it captured none.
  struct Captured {
    ZamrelCapturedPoint point;
    std::string board;
  };
  std::optional<Captured> capture(const std::string& uuid);
  // Draws the scatter anew, rescales the axes and follows with the fit line when shown.
  void update_plot();
  // The same once the presses of this turn are all in.
  void update_plot_later() { plot_turn_.request(); }
  // Shows or hides the fit line; false when there are too few points to try.
  bool toggle_linear_fit();
  void update_linear_fit(const std::vector<double>& x_data, const std::vector<double>& y_data);
  void remove_fit_line();
  // A re-layout follows: the fit is hidden, and its line goes with the layout.
  void forget_fit();
  // The run reset: no points, no fit.
  void reset();
  // The captured points of the table's board in plot orientation.
  void oriented_points(std::vector<double>& x, std::vector<double>& y) const;
  // The orientation the next layout and scatter take: current on x when true.
  void set_swap_axes(bool swap) { swap_axes_ = swap; }
  // Counts the fit as shown, or not, without drawing or removing its line;
  // a toggle or a capture draws it.
  void set_show_linear_fit(bool shown) { show_linear_fit_ = shown; }

  // Takes `points` as the captured points, as presses would have left them,
  // without table rows or log lines; the next scatter update draws them.
  void replace_points(ViData points);

  // Every captured point, in the order of capture.
  const ViData& vi_data() const { return vi_data_; }
  // The points of the board `uuid`, in the order of capture (its point k
  // is its table row k); none for a board without points.
  const ViData& points_of(const std::string& uuid) const;
  // The boards with points, in UUID order.
  std::vector<std::string> boards_with_points() const;
  bool swap_axes() const { return swap_axes_; }
  bool show_linear_fit() const { return show_linear_fit_; }
  // The fitted line while it is drawn; null otherwise.
  QCPGraph* linear_fit_line() const;

 private:
  void rescale_axes();
  // The caption of the table's board while more than one board has points,
  // whose fit is then named after it; empty otherwise.
  std::string fit_board_caption() const;

  const ZamrelViewContext& context_;
  ViData vi_data_;
  std::map<std::string, ViData> by_board_;
  const ViData none_;
  bool swap_axes_ = true;
  bool show_linear_fit_ = false;
  QPointer<QCPGraph> linear_fit_line_;
  ZamrelOncePerTurn plot_turn_{[this] { update_plot(); }};
};
