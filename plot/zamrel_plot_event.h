#pragma once

#include <QtCore/qnamespace.h>

#include <optional>

class QCPAxisRect;

// Pixels the pointer may travel between a press and its release for the two
// to be a click rather than a drag. The point inspection and the stretch
// share it, so that no release is a click to one and a drag to the other.
constexpr double kZamrelClickTravel = 10.0;

// A mouse event on the plot canvas, as the views see it.
struct ZamrelPlotEvent {
  int button = 0;                 // the button that changed: 1 left, 2 middle, 3 right, 0 none or any other
  std::optional<double> x;        // canvas pixels, from the left
  std::optional<double> y;        // canvas pixels, from the top
  QCPAxisRect* inaxes = nullptr;  // the axes whose data area holds the pointer
  Qt::MouseButtons held;          // the buttons down during the event (after a press, before a release)
  Qt::KeyboardModifiers modifiers;
  // Wheel notches, positive when the wheel turns away from the user; a
  // fine-stepped wheel gives fractions. Zero for every other event.
  double wheel_steps = 0.0;
};
