#pragma once

#include "support/driver/window_driver.h"

class ZamrelSettingsDialog;

// The live panel beyond its widgets: the units it shows are the boards',
// chosen in the settings dialog that the Settings button opens.
class ZamrelLivePanelDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // The settings dialog the window opened, while it is open; null otherwise.
  ZamrelSettingsDialog* settings_dialog() const;
};
