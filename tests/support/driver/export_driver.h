#pragma once

#include <string>

#include "support/driver/window_driver.h"
#include "views/zamrel_vi_view.h"

// Export Excel and Save Graph beyond their buttons and the save dialog's
// answer (ZamrelWindowDriver::dialogs): when a long task shows its
// progress, whether one is under way, and the data and the marks on the
// graph they write.
class ZamrelExportDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // A workbook or an image that takes longer than `ms` to write shows its
  // progress dialog; at 0 every one does.
  void show_progress_after(int ms);
  // A workbook or an image is being written; presses of either button
  // meanwhile start nothing.
  bool exporting() const;

  // Export Excel pressed, with `path` as the save dialog's answer; returns
  // once the workbook is written or the export has failed.
  void export_workbook(const std::string& path);
  // The captured points of Button mode, put in place as presses would have
  // captured them; the scatter is not drawn anew.
  void pretend_captured(ViData points);
  // Marks sample k of the Monitor voltage line with its twin on the current
  // line and its box, as a click on it does, without the mouse: the pixels
  // a click needs wait for the window's next layout.
  void mark_voltage_point(int k);
};
