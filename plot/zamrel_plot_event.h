#pragma once

#include <optional>

class QCPAxisRect;

// A mouse press or release on the plot canvas, as point inspection sees it.
struct ZamrelPlotEvent {
  int button = 0;                 // 1 left, 2 middle, 3 right, 0 any other
  std::optional<double> x;        // canvas pixels, from the left
  std::optional<double> y;        // canvas pixels, from the top
  QCPAxisRect* inaxes = nullptr;  // the axes whose data area holds the pointer
  bool shift = false;             // the Shift key was held
};
