#include "support/driver/settings_driver.h"

#include <QPushButton>

#include "app/zamrel_app.h"
#include "app/zamrel_settings_control.h"
#include "app/zamrel_settings_dialog.h"

ZamrelSettingsDialog* ZamrelSettingsDriver::open() {
  driver().widgets().settings_btn->click();
  return dialog();
}

ZamrelSettingsDialog* ZamrelSettingsDriver::dialog() const { return app().settings_control().settings_dialog(); }

std::optional<std::string> ZamrelSettingsDriver::units_of(const SensorPtr& sensor) const {
  return ZamrelLinkReader(*app().serial_manager).units(sensor);
}
