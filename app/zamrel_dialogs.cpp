#include "app/zamrel_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& message) {
  QMessageBox box(icon, title, message, QMessageBox::Ok, parent);
  // Messages carry file paths and error descriptions from outside.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& message) {
  show_box(parent, QMessageBox::Information, title, message);
}

void QtDialogs::show_warning(QWidget* parent, const QString& title, const QString& message) {
  show_box(parent, QMessageBox::Warning, title, message);
}

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& message) {
  show_box(parent, QMessageBox::Critical, title, message);
}

QString QtDialogs::ask_save_file(QWidget* parent, const QString& title, const QStringList& filters,
                                 const QString& default_suffix, const QString& initial_name) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(default_suffix);
  dialog.selectFile(initial_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool QtDialogs::open_url(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }
