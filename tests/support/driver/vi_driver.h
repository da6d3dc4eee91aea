#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "support/driver/window_driver.h"
#include "views/zamrel_vi_view.h"

class QCPCurve;
class QCPGraph;

// The V/I characteristic of Button mode as a test reads it: the captured
// points, the scatter drawn from them and the Linear Fit's line. Captures
// come from the link's presses (ZamrelWindowDriver::link_button_press), the
// orientation and the fit from the window's Swap Axes box and Linear Fit button.
class ZamrelViDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // The captured points, one entry per capture in each list, in the order of capture.
  const ViData& points() const;
  // Those of the board `uuid` alone.
  const ViData& points_of(const std::string& uuid) const;

  // The scatter of the board `uuid` as drawn, point k being its captured
  // point k in plot orientation; without one, the table's board's, else
  // the first drawn. Null outside the Button layout.
  QCPCurve* scatter(const std::string& uuid = {}) const;
  // The legend's entries, in order.
  QStringList legend() const;
  // How many points the scatter draws; -1 without a scatter.
  int scatter_points() const;

  // Linear Fit is on; its line may still be missing where no fit exists.
  // A mode switch turns it off. The pretence sets only the state, without a
  // fit to draw.
  bool fit_shown() const;
  void pretend_fit_shown();
  // The fitted line; null while none is drawn.
  QCPGraph* fit_line() const;
  // The fitted line's legend text, its equation and R²; empty without a line.
  QString fit_label() const;
};
