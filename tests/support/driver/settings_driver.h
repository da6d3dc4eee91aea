#pragma once

#include <QStringList>
#include <optional>
#include <string>

#include "support/driver/window_driver.h"

class ZamrelSettingsDialog;

// The settings dialog that the Settings button opens, and what closing it
// applies: the language of the next start and the boards' units.
class ZamrelSettingsDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // Presses Settings; the dialog it opened, or null.
  ZamrelSettingsDialog* open();
  // The settings dialog while it is open; null otherwise.
  ZamrelSettingsDialog* dialog() const;
  // The unit the sensor's readings are stored in, as applying units sets
  // it (none: the board did not say); read under the link's lock.
  std::optional<std::string> units_of(const SensorPtr& sensor) const;

  // The open dialog's board drop-down, as it reads; empty without boards.
  QStringList board_entries() const;
  // The UUID of the board the open dialog shows; empty for none.
  std::string chosen_board() const;
  // Shows the board `uuid` in the open dialog, as picking it in the drop-down does.
  void choose_board(const std::string& uuid);
  // Types `name` over the open dialog's name of the board shown.
  void type_name(const QString& name);
  // Whether the open dialog shows the unit row of the Voltage or the Current sensor.
  bool shows_voltage_row() const;
  bool shows_current_row() const;
};
