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

constexpr std::chrono::seconds kStartupDelay{3};

// The answer of a manual check, handed from its worker to the waiting loop.
struct PendingCheck {
  std::optional<UpdateVerdict> verdict;
  QPointer<QEventLoop> loop;
  // Set by Cancel: the worker's exchange ends soon, and its answer is dropped.
  std::shared_ptr<std::atomic<bool>> cancel;
};

}  // namespace

struct ZamrelUpdateControl::Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> cancel;
  // The thread's last act: joining it then waits for nothing.
  std::atomic<bool> done{false};
};

ZamrelUpdateControl::ZamrelUpdateControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Post post,
                                         Exchange exchange)
    : master_(master),
      dialogs_(std::move(dialogs)),
      post_(std::move(post)),
      exchange_(std::move(exchange)),
      alive_(std::make_shared<bool>(true)) {}

ZamrelUpdateControl::~ZamrelUpdateControl() {
  *alive_ = false;
  {
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stopping_ = true;
  }
  stop_wake_.notify_all();
  for (const std::unique_ptr<Worker>& worker : workers_) *worker->cancel = true;
  for (const std::unique_ptr<Worker>& worker : workers_) worker->thread.join();
}

std::shared_ptr<std::atomic<bool>> ZamrelUpdateControl::start_worker(
    std::function<void(const std::atomic<bool>& cancel)> work) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto worker = std::make_unique<Worker>();
  worker->cancel = std::make_shared<std::atomic<bool>>(stopping_.load());
  Worker* own = worker.get();
  own->thread = std::thread([work = std::move(work), own] {
    work(*own->cancel);
    own->done = true;
  });
  workers_.push_back(std::move(worker));
  return own->cancel;
}

void ZamrelUpdateControl::check_for_updates_on_startup() {
  start_worker([this](const std::atomic<bool>& cancel) {
    {
      std::unique_lock<std::mutex> lock(stop_mutex_);
      if (stop_wake_.wait_for(lock, kStartupDelay, [this] { return stopping_.load(); })) return;
    }
    silent_check(&cancel);
  });
}

void ZamrelUpdateControl::silent_check(const std::atomic<bool>* cancel) {
  // Runs off the UI thread: no widget, no text lookup, only a post.
  UpdateVerdict found = exchange_(update_source_from_environment(), APP_VERSION, cancel);
  if (found.kind != UpdateVerdict::Kind::newer) return;
  // The offer runs later on the UI thread, when this control may be gone.
  post_([this, alive = alive_, found] {
    if (*alive) _show_update_dialog(found.version, found.release_notes, found.download_url);
  });
}

void ZamrelUpdateControl::_check_for_updates(bool silent) {
  if (silent) {
    silent_check(&stopping_);
    return;
  }
  const UpdateSource source = update_source_from_environment();

  // The request runs on a worker while a busy dialog is shown, so that the
  // window keeps painting and the data keeps flowing during the wait.
  auto pending = std::make_shared<PendingCheck>();
  {
    QEventLoop loop;
    pending->loop = &loop;
    ZamrelCheckingDialog busy(master_);
    pending->cancel = start_worker([this, source, pending](const std::atomic<bool>& cancel) {
      UpdateVerdict found = exchange_(source, APP_VERSION, &cancel);
      // A cancelled check has nothing to hand over.
      if (cancel) return;
      post_([pending, found] {
        pending->verdict = found;
        if (pending->loop) pending->loop->quit();
      });
    });
    QObject::connect(&busy, &QDialog::rejected, &loop, [pending] {
      *pending->cancel = true;
      if (pending->loop) pending->loop->quit();
    });
    busy.show();
    center_on_screen(&busy);
    loop.exec();
    busy.hide();
  }
  // Cancelled (nothing to show), or the application is quitting.
  if (*pending->cancel || !pending->verdict) return;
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
