#include "app/zamrel_long_task.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <thread>

namespace {

constexpr int kPollMs = 20;

struct Shared {
  ZamrelLongTask::Progress progress;
  std::atomic<bool> finished{false};
};

}  // namespace

bool ZamrelLongTask::run(ZamrelDialogs& dialogs, QWidget* parent, const QString& title, int show_after_ms, Work work) {
  auto shared = std::make_shared<Shared>();
  std::thread([shared, work = std::move(work)] {
    work(shared->progress);
    shared->finished = true;
  }).detach();

  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<ZamrelProgressDialog> dialog;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!dialog && clock.elapsed() >= show_after_ms) dialog = dialogs.open_progress(parent, title);
    if (dialog) {
      dialog->set_progress(shared->progress.done, shared->progress.total);
      if (dialog->was_cancelled()) shared->progress.cancelled = true;
    }
    if (shared->finished) loop.quit();
  });
  poll.start();
  // Also returns when the application quits.
  loop.exec();
  if (dialog && dialog->was_cancelled()) shared->progress.cancelled = true;
  if (!shared->finished) shared->progress.cancelled = true;
  return shared->finished && !shared->progress.cancelled;
}
