#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QWidget;

// A progress dialog while it is open: how far a long piece of work got, and
// whether the user pressed Cancel. Closed when destroyed.
class ZamrelProgressDialog {
 public:
  virtual ~ZamrelProgressDialog() = default;
  // `total` 0: how much is left is not known.
  virtual void set_progress(std::uint64_t done, std::uint64_t total) = 0;
  virtual bool was_cancelled() = 0;
};

// Every dialog and message box the application opens, and opening an address
// in the browser. The application installs the Qt implementation; tests
// install one that answers from a script and records what was asked.
class ZamrelDialogs {
 public:
  virtual ~ZamrelDialogs() = default;

  // Message boxes return when the user has closed them. Texts are plain.
  virtual void show_info(QWidget* parent, const QString& title, const QString& message) = 0;
  virtual void show_warning(QWidget* parent, const QString& title, const QString& message) = 0;
  virtual void show_error(QWidget* parent, const QString& title, const QString& message) = 0;
  // The chosen path, or empty when cancelled. `filters` are Qt name filters;
  // the dialog opens in `start_folder` with `initial_name` filled in.
  virtual QString ask_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                                const QString& default_suffix, const QString& initial_name,
                                const QString& start_folder) = 0;
  // The chosen existing file, or empty when cancelled; the dialog opens in
  // `start_folder`.
  virtual QString ask_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                                const QString& start_folder) = 0;
  // A question with a button per choice: the index of the one pressed, or
  // -1 when the box was closed without one.
  virtual int ask_choice(QWidget* parent, const QString& title, const QString& message,
                         const QStringList& choices) = 0;
  virtual bool open_url(const QString& url) = 0;
  // Opens a progress dialog, modal to `parent`, and returns at once.
  virtual std::unique_ptr<ZamrelProgressDialog> open_progress(QWidget* parent, const QString& title) = 0;
};

// The dialogs the application shows on screen.
class QtDialogs : public ZamrelDialogs {
 public:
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
};
