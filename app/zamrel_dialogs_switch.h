#pragma once

#include <memory>

#include "app/zamrel_dialogs.h"

// The window's dialogs as its controls hold them: each call goes to the
// dialogs installed last, so that dialogs of a driver's own can take over a
// window already made. A call under way keeps the dialogs it began with.
// UI thread.
class ZamrelDialogsSwitch : public ZamrelDialogs {
 public:
  explicit ZamrelDialogsSwitch(std::shared_ptr<ZamrelDialogs> installed) : installed_(std::move(installed)) {}

  void install(std::shared_ptr<ZamrelDialogs> dialogs) { installed_ = std::move(dialogs); }

  void show_info(QWidget* parent, const QString& title, const QString& message) override;
  void show_warning(QWidget* parent, const QString& title, const QString& message) override;
  void show_error(QWidget* parent, const QString& title, const QString& message) override;
  QString ask_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                        const QString& default_suffix, const QString& initial_name,
                        const QString& start_folder) override;
  QString ask_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                        const QString& start_folder) override;
  int ask_choice(QWidget* parent, const QString& title, const QString& message, const QStringList& choices) override;
  bool open_url(const QString& url) override;
  std::unique_ptr<ZamrelProgressDialog> open_progress(QWidget* parent, const QString& title) override;

 private:
  std::shared_ptr<ZamrelDialogs> installed_;
};
