#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Runs a callable once at the end of the current turn of the event loop,
// however often it was asked for during the turn, so that work that follows
// a flood of posted calls is done once for all of them. UI thread. A request
// still open when this object goes is dropped with it.
class ZamrelOncePerTurn {
 public:
  explicit ZamrelOncePerTurn(std::function<void()> work);
  ZamrelOncePerTurn(const ZamrelOncePerTurn&) = delete;
  ZamrelOncePerTurn& operator=(const ZamrelOncePerTurn&) = delete;

  void request();
  // Runs the work at once when it was asked for, and not again for that request.
  void run_now();
  bool pending() const { return pending_; }

 private:
  std::function<void()> work_;
  // The context of the queued call: it goes with this object.
  std::unique_ptr<QObject> context_;
  bool pending_ = false;
};
