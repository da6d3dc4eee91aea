#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/zamrel_dialogs.h"
#include "recorder/zamrel_run_opener.h"

class QMainWindow;
class QObject;
class QPushButton;
class QString;
class ZamrelLinkReader;

// The toolbar's Open Run button and the program's --open: a recorded run is
// read off the UI thread, with its progress and Cancel, and shown as a
// stopped run in place of the link's (the views and the export read it
// through the link reader); the window's title names its file. The button
// is disabled during a live run, and a new run closes the shown one. A file
// that is no run, or of a newer version, gives an error box and leaves the
// window as it was. UI thread.
class ZamrelOpenRunControl {
 public:
  using Log = std::function<void(const std::string&)>;

  // What showing a run does to the views, which are not this control's.
  struct Views {
    // Before the run is shown: the points, the marks and the table's rows go.
    std::function<void()> forget_run;
    // Once it is shown: the views laid out for its boards, with its samples.
    std::function<void()> show_run;
    // Before a file is read: the runs recorded here are whole on the disk.
    std::function<void()> settle_journals;
    // Once it is shown and logged: each board's figures at its end.
    std::function<void()> show_counters;
    // The run shown is closed.
    std::function<void()> closed;
  };

  // `link` is the views' reader; the button's presses are handled while
  // `receiver` lives.
  ZamrelOpenRunControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log, QObject* receiver,
                       ZamrelLinkReader& link, Views views);
  ZamrelOpenRunControl(const ZamrelOpenRunControl&) = delete;
  ZamrelOpenRunControl& operator=(const ZamrelOpenRunControl&) = delete;

  QPushButton* open_btn() const { return open_btn_; }

  // The button: a file of the runs folder chosen, then opened.
  void ask_and_open();
  // Reads the run at `path` and shows it; true once shown. Does nothing
  // during a live run.
  bool open(const std::string& path);
  // The shown run goes (a live run starts); the views are the caller's.
  void close();
  // The run shown, or none.
  const std::optional<ZamrelShownFile>& shown() const { return shown_; }

  // A live run starts or stops: the button follows.
  void set_running(bool running);
  // A progress dialog opens once the reading has taken this long.
  void set_long_task_delay_ms(int ms) { long_task_delay_ms_ = ms; }

 private:
  void show_title();

  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Log log_;
  ZamrelLinkReader& link_;
  Views views_;
  bool running_ = false;
  int long_task_delay_ms_ = 300;
  std::optional<ZamrelShownFile> shown_;
  QPushButton* open_btn_ = nullptr;
};
