/*
 * Calls the update control directly, without the thread or the button that would start a check;
 * the two checks differ only in the flag they pass.
 */
#include "support/driver/update_driver.h"

#include "app/zamrel_app.h"
#include "app/zamrel_update_control.h"

void ZamrelUpdateDriver::check_silently() { app().update_control()._check_for_updates(true); }
void ZamrelUpdateDriver::check_manually() { app().update_control()._check_for_updates(false); }

void ZamrelUpdateDriver::offer_release(const std::string& version, const std::string& release_notes,
                                       const std::string& download_url) {
  app().update_control()._show_update_dialog(version, release_notes, download_url);
}
