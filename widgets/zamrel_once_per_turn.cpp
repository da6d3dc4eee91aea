#include "widgets/zamrel_once_per_turn.h"

ZamrelOncePerTurn::ZamrelOncePerTurn(std::function<void()> work)
    : work_(std::move(work)), context_(std::make_unique<QObject>()) {}

void ZamrelOncePerTurn::request() {
  if (pending_) return;
  pending_ = true;
  // Queued behind every call already posted, so that one pass serves them all.
  QMetaObject::invokeMethod(
      context_.get(), [this] { run_now(); }, Qt::QueuedConnection);
}

void ZamrelOncePerTurn::run_now() {
  if (!pending_) return;
  pending_ = false;
  work_();
}
