#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/zamrel_dialogs.h"
#include "app/zamrel_save_folders.h"
#include "views/zamrel_mode.h"

class QMainWindow;
class QObject;
class QPushButton;
class ZamrelExportTable;
class ZamrelSerialManager;
class ZamrelViewControl;

// The toolbar's Export Excel and Save Graph buttons and what they write: the
// data of the current mode to a workbook, the figure as drawn to an image.
// Either is written off the UI thread into a file beside the chosen one that
// replaces it only once complete; a press of either button while one is
// under way is ignored.
class ZamrelExportControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // `dialogs` are the window's own; `views` gives the mode, the captured
  // points and the plot surface. The buttons' presses are handled while
  // `receiver` lives.
  ZamrelExportControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                      const ZamrelViewControl& views, ZamrelSerialManager& serial_manager);
  ZamrelExportControl(const ZamrelExportControl&) = delete;
  ZamrelExportControl& operator=(const ZamrelExportControl&) = delete;

  // The toolbar places them; the window owns them once placed.
  QPushButton* export_btn() const { return export_btn_; }
  QPushButton* save_graph_btn() const { return save_graph_btn_; }

  void export_to_excel();
  void save_graph();
  // What export_to_excel writes: the captured points, or a snapshot of the histories.
  std::unique_ptr<ZamrelExportTable> _export_table() const;

  // An export or image under way.
  bool exporting() const { return _exporting; }
  // An export or image that takes longer than this shows its progress.
  void set_long_task_delay_ms(int ms) { long_task_delay_ms = ms; }

 private:
  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  const ZamrelViewControl& views_;
  ZamrelSerialManager& serial_manager_;

  QPushButton* export_btn_ = nullptr;
  QPushButton* save_graph_btn_ = nullptr;
  int long_task_delay_ms = 500;
  // Until its progress dialog opens, the window still takes presses.
  bool _exporting = false;
  // Where the save dialogs of the workbook and the graph open next.
  ZamrelSaveFolders save_folders;
};
