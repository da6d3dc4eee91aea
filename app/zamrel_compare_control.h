#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/zamrel_dialogs.h"

class QMainWindow;
class QObject;
class QPushButton;
class ZamrelViewControl;

// The buttons Compare… and Clear comparison. With a run shown (a live run,
// or one read back from its file), another run file is read off the UI
// thread and its boards are drawn beside the shown ones on the Monitor
// graph, dimmer, in the colours of the shown board of the same UUID (else
// of the board in its place), aligned at their runs' start, the legend
// naming the file; a stretch then gives both runs' figures side by side. A
// second comparison replaces the first; Clear comparison removes it. A file
// that is no run gives an error box and changes nothing. UI thread.
class ZamrelCompareControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // `run_shown` tells whether a run is shown that a comparison can go
  // beside. The buttons' presses are handled while `receiver` lives.
  // `settle_journals` makes the runs recorded here whole on the disk before
  // a file is read.
  ZamrelCompareControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                       ZamrelViewControl& views, std::function<bool()> run_shown,
                       std::function<void()> settle_journals);
  ZamrelCompareControl(const ZamrelCompareControl&) = delete;
  ZamrelCompareControl& operator=(const ZamrelCompareControl&) = delete;

  QPushButton* compare_btn() const { return compare_btn_; }
  QPushButton* clear_btn() const { return clear_btn_; }

  // Compare…: a file of the runs folder chosen, then compared.
  void ask_and_compare();
  // Reads the run at `path` and draws it beside the run shown; true once drawn.
  bool compare(const std::string& path);
  void clear();
  // The file compared, or none.
  const std::optional<std::string>& compared_file() const { return compared_file_; }

  // A run started, stopped, or was opened: the buttons follow.
  void update_buttons();
  // A progress dialog opens once the reading has taken this long.
  void set_long_task_delay_ms(int ms) { long_task_delay_ms_ = ms; }

 private:
  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  ZamrelViewControl& views_;
  std::function<bool()> run_shown_;
  std::function<void()> settle_journals_;
  int long_task_delay_ms_ = 300;
  std::optional<std::string> compared_file_;
  QPushButton* compare_btn_ = nullptr;
  QPushButton* clear_btn_ = nullptr;
};
