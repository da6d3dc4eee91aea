/*
 * Implements the application's dialogs with Qt widgets. Messages, questions and file choices run
 * in exec(), so the caller waits in a nested event loop, where timers and other events still
 * arrive, and a refusal comes back as an empty path or -1. Progress works the other way:
 * open_progress returns at once and the caller feeds the dialog and polls it for Cancel.
 */
#include "app/zamrel_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressDialog>
#include <QUrl>

namespace {

void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& message) {
  QMessageBox box(icon, title, message, QMessageBox::Ok, parent);
  // Messages carry file paths and error descriptions from outside.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Shows a busy bar until the first nonzero total arrives. The Qt dialog is a member, so destroying
// this object closes it.
class QtProgressDialog : public ZamrelProgressDialog {
 public:
  QtProgressDialog(QWidget* parent, const QString& title) : dialog_(parent) {
    dialog_.setWindowTitle(title);
    dialog_.setWindowModality(Qt::WindowModal);
    // Without these two, reaching the maximum would reset and hide the dialog while the caller may
    // still be finishing.
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setMinimumDuration(0);  // the caller has already waited
    dialog_.setMinimumWidth(360);
    dialog_.setRange(0, 0);
    dialog_.show();
  }
  void set_progress(std::uint64_t done, std::uint64_t total) override {
    // Back to the busy bar, which Qt draws for a range of 0 to 0; this also keeps zero out of the
    // division below.
    if (total == 0) {
      dialog_.setRange(0, 0);
      dialog_.setLabelText(QString());
      return;
    }
    // The bar counts in thousandths: rows can be more than an int holds.
    dialog_.setRange(0, 1000);
    // Multiplied in 64 bits and narrowed after the division: 1 of 3 gives 333. As the dialog is
    // modal, setValue also processes pending events, so other handlers can run inside this call.
    dialog_.setValue(static_cast<int>(done * 1000 / total));
    dialog_.setLabelText(QStringLiteral("%1 / %2").arg(done).arg(total));
  }
  bool was_cancelled() override { return dialog_.wasCanceled(); }

 private:
  QProgressDialog dialog_;
};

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
                                 const QString& default_suffix, const QString& initial_name,
                                 const QString& start_folder) {
  QFileDialog dialog(parent, title, start_folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(default_suffix);
  // A bare name, so it lands in the start folder given to the constructor.
  dialog.selectFile(initial_name);
  // Cancelling gives an empty string; the second test keeps first() off an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString QtDialogs::ask_open_file(QWidget* parent, const QString& title, const QStringList& filters,
                                 const QString& start_folder) {
  QFileDialog dialog(parent, title, start_folder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Limits the choice to one file that exists, so first() below is the whole selection.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool QtDialogs::open_url(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

std::unique_ptr<ZamrelProgressDialog> QtDialogs::open_progress(QWidget* parent, const QString& title) {
  return std::make_unique<QtProgressDialog>(parent, title);
}

// Answers with the position in `choices`: pressing the second of three gives 1. Cancel is not
// among the remembered buttons and so falls through to -1, as does an empty list of choices.
int QtDialogs::ask_choice(QWidget* parent, const QString& title, const QString& message, const QStringList& choices) {
  QMessageBox box(QMessageBox::Question, title, message, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  std::vector<QAbstractButton*> buttons;
  // All choices share one role, so the pressed one is told apart by its pointer.
  for (const QString& choice : choices) buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
  // Escape and the title bar's close leave the question unanswered.
  if (!buttons.empty()) box.setEscapeButton(box.addButton(QMessageBox::Cancel));
  box.exec();
  for (std::size_t k = 0; k < buttons.size(); ++k) {
    if (box.clickedButton() == buttons[k]) return static_cast<int>(k);
  }
  return -1;
}
