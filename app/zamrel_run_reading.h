#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/zamrel_dialogs.h"
#include "recorder/zamrel_run_opener.h"

class QWidget;

// A run file read off the UI thread while the window turns its event loop,
// with a progress dialog (and its Cancel) once it takes `show_after_ms`.
struct ZamrelRunReading {
  std::optional<ZamrelShownFile> file;  // when it was read whole
  std::string error;                    // why it could not be read
  bool cancelled = false;               // by Cancel, or the window closing

  // UI thread.
  static ZamrelRunReading read(ZamrelDialogs& dialogs, QWidget* parent, const QString& title, int show_after_ms,
                               const std::string& path);
};

// A run file the user chooses, opened in the runs folder; empty when the
// dialog was left. UI thread.
std::string ask_run_file(ZamrelDialogs& dialogs, QWidget* parent, const QString& title);

// Reads `path` as ZamrelRunReading::read does and tells the user what kept it
// from being shown: a cancel in the log, an error in a box under
// `error_title`. UI thread.
std::optional<ZamrelShownFile> read_run_file(ZamrelDialogs& dialogs, QWidget* parent, const QString& error_title,
                                             int show_after_ms, const std::string& path,
                                             const std::function<void(const std::string&)>& log);

// The text of `key` with "{0}", "{1}", ... replaced by the values in order,
// in one pass: a value (a path, an error) that holds such a hole keeps it.
// Each value is shown as text from outside (control characters written
// out), and in Hebrew as a left-to-right isolate, so that a path keeps its
// order inside a right-to-left line.
std::string fill_text(const std::string& key, const std::vector<std::string>& values);

// Where the file dialogs of runs open: the runs folder, or the home folder
// before any run made it.
QString runs_dialog_folder();
