#pragma once

#include <QColor>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/driver/window_driver.h"

class QLabel;

// One row of the live panel as a person reads it.
struct ZamrelLiveRowText {
  QString board;  // the board's name or UUID, as shown; empty for no board
  QString voltage, voltage_unit;
  QString current, current_unit;
  QString power;  // "--" or the milliwatts
  QString lost;   // since when the board is lost, as said in place of the power; empty while it is not
  QString elapsed, charge, energy;  // the run's counters: "0:01:05", mAh, mWh ("--": none)
  QColor voltage_colour, current_colour;
};

// The live panel: one row per board, in the order shown.
class ZamrelLivePanelDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  std::size_t row_count() const;
  ZamrelLiveRowText row(std::size_t index) const;
  // The UUID of the board each row shows; empty for a row of no board.
  std::vector<std::string> boards() const;
  // The row that shows the board `uuid`, or none.
  std::optional<ZamrelLiveRowText> row_of(const std::string& uuid) const;
  // The labels of a row, for tests of how it is drawn.
  QLabel* board_label(std::size_t index) const;
  QLabel* power_value_label(std::size_t index) const;
  QLabel* voltage_value_label(std::size_t index) const;
  QLabel* current_value_label(std::size_t index) const;
};
