/*
 * Polls the background work from a nested event loop on the calling thread, passing its progress
 * to the dialog and the dialog's Cancel back to the work.
 */
#include "app/zamrel_long_task.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace {

constexpr int kPollMs = 20;

}  // namespace

bool ZamrelLongTask::run(ZamrelDialogs& dialogs, QWidget* parent, const QString& title, int show_after_ms, Work work) {
  ZamrelBackgroundWork background(std::move(work));
  Progress& progress = background.progress();

  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<ZamrelProgressDialog> dialog;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!dialog && clock.elapsed() >= show_after_ms) dialog = dialogs.open_progress(parent, title);
    if (dialog) {
      dialog->set_progress(progress.done, progress.total);
      if (dialog->was_cancelled()) progress.cancelled = true;
    }
    if (background.finished()) loop.quit();
  });
  poll.start();
  // Also returns when the application quits.
  loop.exec();
  // A click on Cancel can be handled after the last poll looked, so the dialog is asked once more.
  if (dialog && dialog->was_cancelled()) progress.cancelled = true;
  // Still unfinished here means the loop was ended from outside: the work is asked to stop.
  if (!background.finished()) progress.cancelled = true;
  return background.finished() && !progress.cancelled;
}
