#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "app/zamrel_dialogs.h"
#include "app/zamrel_save_folders.h"
#include "analysis/zamrel_step_finder.h"
#include "export/zamrel_workbook_contents.h"
#include "recorder/zamrel_run_workbook.h"
#include "views/zamrel_mode.h"

class QMainWindow;
class QObject;
class QPushButton;
class ZamrelBoardLook;
class ZamrelRunControl;
class ZamrelSerialManager;
class ZamrelViewControl;

// The toolbar's Export Excel and Save Graph buttons and what they write: the
// data of the current mode to a workbook, every board of the run on sheets
// of its own (its Monitor pairs, or in Button mode its captures) and the
// run's facts on "Run"; the figure as drawn to an image. With a stretch of
// the Monitor graph marked, Export first asks whether to write the stretch
// alone.
// Either is written off the UI thread into a file beside the chosen one that
// replaces it only once complete; a press of either button while one is
// under way is ignored.
class ZamrelExportControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // `dialogs` are the window's own; `views` gives the mode, the captured
  // points and the plot surface, `run` whether a run goes and its preset,
  // `look` the boards' names. The buttons' presses are handled while
  // `receiver` lives.
  ZamrelExportControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                      const ZamrelViewControl& views, ZamrelSerialManager& serial_manager, const ZamrelRunControl& run,
                      const ZamrelBoardLook& look);
  ZamrelExportControl(const ZamrelExportControl&) = delete;
  ZamrelExportControl& operator=(const ZamrelExportControl&) = delete;

  // The toolbar places them; the window owns them once placed.
  QPushButton* export_btn() const { return export_btn_; }
  QPushButton* save_graph_btn() const { return save_graph_btn_; }

  void export_to_excel();
  void save_graph();
  // What export_to_excel writes: every board's captured points, or a copy
  // of its histories, and the run's facts; with `stretch` (seconds from,
  // to), a Monitor workbook of that stretch alone.
  ZamrelWorkbookContents _workbook_contents(std::optional<std::pair<double, double>> stretch = std::nullopt) const;

  // A run starts: the boards' units now are their units at Start. Boards
  // registered during the run: theirs when they joined.
  void note_run_start();
  // The run stopped, in the way `how` says, with these figures of its boards
  // (the "Run" sheet's columns).
  void note_run_end(const std::vector<ZamrelRunTotals>& totals, const std::string& how) { notes_.ended(totals, how); }
  void note_boards_joined();
  // The journal of the run read back from its file that the window shows,
  // or null for the link's own: a shown run's workbook is written from it.
  void set_shown_journal(std::function<std::shared_ptr<const ZamrelJournal>()> shown) { shown_ = std::move(shown); }

  // An export or image under way.
  bool exporting() const { return _exporting; }
  // An export or image that takes longer than this shows its progress.
  void set_long_task_delay_ms(int ms) { long_task_delay_ms = ms; }
  // Where the workbook's "Resistance" sheet gets the boards' load steps.
  void set_steps(std::function<std::map<std::string, std::vector<ZamrelLoadStep>>()> steps) {
    steps_ = std::move(steps);
  }

 private:
  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  const ZamrelViewControl& views_;
  ZamrelSerialManager& serial_manager_;
  const ZamrelRunControl& run_;
  const ZamrelBoardLook& look_;
  ZamrelRunNotes notes_;
  std::function<std::shared_ptr<const ZamrelJournal>()> shown_;
  std::function<std::map<std::string, std::vector<ZamrelLoadStep>>()> steps_;

  QPushButton* export_btn_ = nullptr;
  QPushButton* save_graph_btn_ = nullptr;
  int long_task_delay_ms = 500;
  // Until its progress dialog opens, the window still takes presses.
  bool _exporting = false;
  // Where the save dialogs of the workbook and the graph open next.
  ZamrelSaveFolders save_folders;
};
