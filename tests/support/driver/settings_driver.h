#pragma once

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
};
