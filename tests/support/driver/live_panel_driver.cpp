#include "support/driver/live_panel_driver.h"

#include "app/zamrel_app.h"
#include "app/zamrel_settings_dialog.h"

ZamrelSettingsDialog* ZamrelLivePanelDriver::settings_dialog() const { return app().settings_dialog.data(); }
