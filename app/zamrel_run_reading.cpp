/*
 * Reads a run off the UI thread and turns the outcome into a file, a log line or an error box.
 * read_run_file hands the path to ZamrelRunReading::read, whose task fills a shared result and
 * passes its progress on to the long task. Both the cancel line and the error text go through
 * fill_text, which makes paths and errors fit to show. ask_run_file supplies a path chosen by the
 * user, starting from runs_dialog_folder.
 */
#include "app/zamrel_run_reading.h"

#include <QDir>
#include <filesystem>
#include <memory>

#include "app/zamrel_long_task.h"
#include "recorder/zamrel_journal_folder.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_texts.h"
#include "widgets/zamrel_qtext.h"

ZamrelRunReading ZamrelRunReading::read(ZamrelDialogs& dialogs, QWidget* parent, const QString& title,
                                        int show_after_ms, const std::string& path) {
  // The work owns what it fills: the window may close before it ends.
  auto reading = std::make_shared<ZamrelRunReading>();
  const bool finished =
      ZamrelLongTask::run(dialogs, parent, title, show_after_ms, [reading, path](ZamrelLongTask::Progress& progress) {
        try {
          reading->file = ZamrelRunOpener::open(
              path, [&progress] { return progress.cancelled.load(); },
              [&progress](std::uint64_t done, std::uint64_t total) {
                progress.total = total;
                progress.done = done;
              });
        } catch (const std::exception& e) {
          // The failure travels on as text: a non-empty error is what tells it from a cancel
          // below.
          reading->error = e.what();
        }
      });
  // The cancelled result is a fresh object, because work that has not finished may still be
  // writing to the shared one.
  if (!finished || (!reading->file && reading->error.empty())) {
    ZamrelRunReading cancelled;
    cancelled.cancelled = true;
    return cancelled;
  }
  return std::move(*reading);
}

std::string fill_text(const std::string& key, const std::vector<std::string>& values) {
  const std::string text = get_text(key);
  const bool isolate = current_language == "he";
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A hole is one digit in braces with a value to match: given two values, "{1}" is replaced and
    // "{2}" stays as written.
    if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '0' &&
        static_cast<std::size_t>(text[at + 1] - '0') < values.size()) {
      const std::string value = visible_text(values[static_cast<std::size_t>(text[at + 1] - '0')], true);
      out += isolate ? "\u2066" + value + "\u2069" : value;
      // Together with the loop's own step this passes the three characters of the hole.
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}

std::string ask_run_file(ZamrelDialogs& dialogs, QWidget* parent, const QString& title) {
  return dialogs
      .ask_open_file(parent, title, {get_qtext("run_files"), get_qtext("all_files")}, runs_dialog_folder())
      .toStdString();
}

std::optional<ZamrelShownFile> read_run_file(ZamrelDialogs& dialogs, QWidget* parent, const QString& error_title,
                                             int show_after_ms, const std::string& path,
                                             const std::function<void(const std::string&)>& log) {
  ZamrelRunReading reading = ZamrelRunReading::read(dialogs, parent, get_qtext("opening_run"), show_after_ms, path);
  if (reading.cancelled) {
    log(fill_text("run_open_cancelled", {path}));
    return std::nullopt;
  }
  if (!reading.file) {
    dialogs.show_error(parent, error_title, QString::fromStdString(fill_text("open_run_error", {path, reading.error})));
  }
  // Empty after an error, so the caller needs no second check.
  return std::move(reading.file);
}

QString runs_dialog_folder() {
  const std::string runs = runs_folder();
  std::error_code ec;
  // With the error code a folder that cannot be examined counts as absent instead of throwing.
  if (std::filesystem::is_directory(runs, ec)) return QString::fromStdString(runs);
  return QDir::homePath();
}
