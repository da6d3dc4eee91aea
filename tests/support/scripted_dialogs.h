#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/zamrel_dialogs.h"

// Answers dialogs from a script and records what was asked, in order.
class ScriptedDialogs : public ZamrelDialogs {
 public:
  struct Shown {
    QString kind;  // "info", "warning", "error", "save", "open", "choice", "url", "progress"
    QString title;
    QString message;
  };

  void show_info(QWidget*, const QString& title, const QString& message) override;
  void show_warning(QWidget*, const QString& title, const QString& message) override;
  void show_error(QWidget*, const QString& title, const QString& message) override;
  QString ask_save_file(QWidget*, const QString& title, const QStringList& filters, const QString& default_suffix,
                        const QString& initial_name, const QString& start_folder) override;
  QString ask_open_file(QWidget*, const QString& title, const QStringList& filters,
                        const QString& start_folder) override;
  int ask_choice(QWidget*, const QString& title, const QString& message, const QStringList& choices) override;
  bool open_url(const QString& url) override;
  std::unique_ptr<ZamrelProgressDialog> open_progress(QWidget*, const QString& title) override;

  std::vector<Shown> shown;
  QString save_answer;                                            // the path a save dialog returns
  std::vector<QString> save_folders;                              // where each save dialog opened
  QString open_answer;                                            // the file an open dialog returns
  int choice_answer = -1;                                         // the choice a question box returns
  std::vector<QStringList> choices;                               // every question box's choices
  std::function<void()> while_open;                               // runs while a message box is "open"
  bool cancel_progress = false;                                   // a progress dialog's Cancel is pressed
  std::function<void()> on_progress;                              // runs at each progress update
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;  // every update: done, total
};
