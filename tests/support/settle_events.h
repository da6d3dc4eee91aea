#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <thread>

// Runs the UI thread's event loop until it has nothing left to do, or
// `timeout_ms` passes; returns whether it got there. A layout or a paint is
// a chain of posted events and short timers, one link a turn of the loop, so
// a fixed time may end mid-chain on a busy machine; this instead waits until
// a turn that begins `quiet_ms` after the last event delivered delivers none.
// Taking the quiet time before that turn means a timer the chain started,
// shorter than `quiet_ms`, is due when the turn looks. Timer ticks alone do
// not count, so the window's periodic refresh does not keep it busy; what a
// tick sets off (a post, a paint) does. Needs the UI thread to have no
// stream of work from elsewhere, such as a board's readings.
inline bool settle_events(int timeout_ms = 20000, int quiet_ms = 50) {
  struct Deliveries : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Timer) ++count;
      return false;
    }
    long count = 0;
  } deliveries;
  QCoreApplication::instance()->installEventFilter(&deliveries);
  QElapsedTimer total, quiet;
  total.start();
  quiet.start();
  bool settled = false;
  while (!settled && total.elapsed() <= timeout_ms) {
    const qint64 quiet_before = quiet.elapsed();
    const long seen = deliveries.count;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (deliveries.count != seen) {
      quiet.restart();
    } else {
      settled = quiet_before >= quiet_ms;
      if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // leaves the processor to others
    }
  }
  QCoreApplication::instance()->removeEventFilter(&deliveries);
  return settled;
}
