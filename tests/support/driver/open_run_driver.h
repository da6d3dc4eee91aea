#pragma once

#include <QString>
#include <optional>
#include <string>

#include "support/driver/window_driver.h"

class QPushButton;

// A run read back from its file into the window: the Open Run button with
// the file dialog's answer, the window's title and the run shown.
class ZamrelOpenRunDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  QPushButton* open_button() const;
  // Presses Open Run, the file dialog answering `path`; returns once the
  // reading has ended and the run is shown, or not.
  void open(const std::string& path);
  // The progress dialog opens once the reading took this long.
  void show_progress_after(int ms);
  // The file of the run shown, or none while the link's own is.
  std::optional<std::string> shown_file() const;
  QString window_title() const;
};
