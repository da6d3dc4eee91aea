#pragma once

#include <string>

#include "support/driver/window_driver.h"

// The update check: the silent one that start-up runs, the one the settings
// dialog's button runs, and the dialog that offers a newer release.
class ZamrelUpdateDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // The start-up check's work on the calling thread (start-up gives it a
  // thread of its own): only a newer release shows, in the offer's dialog.
  void check_silently();
  // The check the settings dialog's button runs: it waits in its busy
  // dialog and reports every outcome.
  void check_manually();
  // The dialog that offers a release, with the feed's version, notes and address.
  void offer_release(const std::string& version, const std::string& release_notes, const std::string& download_url);
};
