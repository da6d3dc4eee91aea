#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "views/zamrel_stretch_report.h"

#include "support/driver/window_driver.h"

class QPushButton;
class ZamrelDenseGraph;

// A run read back from its file into the window: the Open Run button with
// the file dialog's answer, the window's title and the run shown; another
// run compared with it: Compare…, Clear comparison, the compared lines and
// the stretch's figures of every run.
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

  QPushButton* compare_button() const;
  QPushButton* clear_comparison_button() const;
  // Presses Compare…, the file dialog answering `path`.
  void compare(const std::string& path);
  std::optional<std::string> compared_file() const;
  // The lines of each compared board, in the order drawn, with the name
  // the window gives it.
  struct ComparedLines {
    std::string caption;
    ZamrelDenseGraph* voltage = nullptr;
    ZamrelDenseGraph* current = nullptr;
  };
  std::vector<ComparedLines> compared_lines() const;
  // The blocks of figures of the stretch marked: each board drawn, then
  // each compared board.
  std::vector<ZamrelBoardStretch> stretch_blocks() const;
};
