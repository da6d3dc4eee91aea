/*
 * Passes each dialog call on to the set in installed_ and returns its answer unchanged. Every
 * method first copies the shared pointer, so install() affects only calls that begin later.
 * installed_ must hold a set whenever a call arrives, as it is used without a test.
 */
#include "app/zamrel_dialogs_switch.h"

// Each call holds the dialogs it goes to: a message box runs an event loop,
// in which another set may be installed.

void ZamrelDialogsSwitch::show_info(QWidget* parent, const QString& title, const QString& message) {
  // Called through the member alone, the old set could be destroyed by install() while its own
  // show_info is still running.
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  dialogs->show_info(parent, title, message);
}

void ZamrelDialogsSwitch::show_warning(QWidget* parent, const QString& title, const QString& message) {
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  dialogs->show_warning(parent, title, message);
}

void ZamrelDialogsSwitch::show_error(QWidget* parent, const QString& title, const QString& message) {
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  dialogs->show_error(parent, title, message);
}

QString ZamrelDialogsSwitch::ask_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                                           const QString& default_suffix, const QString& initial_name,
                                           const QString& start_folder) {
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  // The path comes from the set that opened the dialog, even if another was installed while the
  // user was choosing.
  return dialogs->ask_save_file(parent, title, filters, default_suffix, initial_name, start_folder);
}

QString ZamrelDialogsSwitch::ask_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                                           const QString& start_folder) {
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  return dialogs->ask_open_file(parent, title, filters, start_folder);
}

int ZamrelDialogsSwitch::ask_choice(QWidget* parent, const QString& title, const QString& message,
                                    const QStringList& choices) {
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  return dialogs->ask_choice(parent, title, message, choices);
}

bool ZamrelDialogsSwitch::open_url(const QString& url) {
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  return dialogs->open_url(url);
}

// The hold ends on return, but the progress dialog lives on with the caller and stays with the set
// that made it, even after install(). An implementation's progress object must therefore not rely
// on its maker still existing; QtProgressDialog keeps only its own widget.
std::unique_ptr<ZamrelProgressDialog> ZamrelDialogsSwitch::open_progress(QWidget* parent, const QString& title) {
  std::shared_ptr<ZamrelDialogs> dialogs = installed_;
  return dialogs->open_progress(parent, title);
}
