/*
 * Runs the given work on a detached thread.
 */
#include "export/zamrel_background_work.h"

#include <thread>

ZamrelBackgroundWork::ZamrelBackgroundWork(Work work) : shared_(std::make_shared<Shared>()) {
  // Captures the shared pointer, not this, so the object may go first.
  std::thread([shared = shared_, work = std::move(work)] {
    work(shared->progress);
    shared->finished = true;
  }).detach();
}
