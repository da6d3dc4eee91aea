#include "app/zamrel_update_control.h"

#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "sensors/zamrel_visible_text.h"
#include "texts/zamrel_texts.h"
#include "update/version.h"
#include "update/dialogs/zamrel_checking_dialog.h"
#include "update/dialogs/zamrel_update_dialog.h"
#include "update/zamrel_update_feed.h"

namespace {

// The answer of a manual check, handed from its worker to the waiting loop.
struct PendingCheck {
  std::optional<UpdateVerdict> verdict;
  QPointer<QEventLoop> loop;
  // Set by Cancel: the worker's exchange ends soon, and its answer is dropped.
  std::atomic<bool> cancel{false};
};

}  // namespace

ZamrelUpdateControl::ZamrelUpdateControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Post post)
    : master_(master), dialogs_(std::move(dialogs)), post_(std::move(post)) {}

void ZamrelUpdateControl::check_for_updates_on_startup() {
  // Detached: the process ends with the window whether or not the check ran.
  std::thread([this] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    _check_for_updates(true);
  }).detach();
}

void ZamrelUpdateControl::_check_for_updates(bool silent) {
  const UpdateSource source = update_source_from_environment();
  if (silent) {
    // Runs on the start-up thread: no widget, no text lookup, only a post.
    UpdateVerdict found = check_update_feed(source, APP_VERSION);
    if (found.kind == UpdateVerdict::Kind::newer) {
      post_([this, found] { _show_update_dialog(found.version, found.release_notes, found.download_url); });
    }
    return;
  }

  // The request runs on a worker while a busy dialog is shown, so that the
  // window keeps painting and the data keeps flowing during the wait.
  auto pending = std::make_shared<PendingCheck>();
  {
    QEventLoop loop;
    pending->loop = &loop;
    ZamrelCheckingDialog busy(master_);
    QObject::connect(&busy, &QDialog::rejected, &loop, [pending] {
      pending->cancel = true;
      if (pending->loop) pending->loop->quit();
    });
    busy.show();
    center_on_screen(&busy);
    std::thread([this, source, pending] {
      UpdateVerdict found = check_update_feed(source, APP_VERSION, &pending->cancel);
      post_([pending, found] {
        pending->verdict = found;
        if (pending->loop) pending->loop->quit();
      });
    }).detach();
    loop.exec();
    busy.hide();
  }
  // Cancelled (nothing to show), or the application is quitting.
  if (pending->cancel || !pending->verdict) return;
  const UpdateVerdict& found = *pending->verdict;
  const QString title = get_qtext("update_error_title");
  switch (found.kind) {
    case UpdateVerdict::Kind::newer:
      _show_update_dialog(found.version, found.release_notes, found.download_url);
      break;
    case UpdateVerdict::Kind::up_to_date:
      dialogs_->show_info(master_, get_qtext("update_available"),
                         QString::fromStdString(format_text(get_text("up_to_date"), APP_VERSION)));
      break;
    case UpdateVerdict::Kind::no_latest:
      dialogs_->show_error(master_, title, get_qtext("update_error_version"));
      break;
    case UpdateVerdict::Kind::connection_failed:
      dialogs_->show_warning(master_, title, get_qtext("connection_error"));
      break;
    case UpdateVerdict::Kind::cancelled:
      break;
    case UpdateVerdict::Kind::failed:
      dialogs_->show_error(master_, title,
                          QString::fromStdString(format_text(get_text("update_failed"), visible_text(found.description))));
      break;
  }
}

void ZamrelUpdateControl::_show_update_dialog(const std::string& new_version, const std::string& release_notes,
                                              const std::string& download_url) {
  std::shared_ptr<ZamrelDialogs> browser = dialogs_;
  auto* dialog = new ZamrelUpdateDialog(master_, QString::fromStdString(new_version),
                                        QString::fromStdString(release_notes), QString::fromStdString(download_url),
                                        [browser](const QString& url) { browser->open_url(url); });
  dialog->show();
  center_on_screen(dialog);
}
