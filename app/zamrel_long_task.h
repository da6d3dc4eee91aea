#pragma once

#include <QString>

#include "app/zamrel_dialogs.h"
#include "export/zamrel_background_work.h"

class QWidget;

// Work that can take seconds, kept off the UI thread: it runs on a thread of
// its own while the UI thread turns its event loop, so the window paints and
// posted calls run. Once it has run for `show_after_ms`, a progress dialog
// shows how far it got, and its Cancel asks the work to stop.
class ZamrelLongTask {
 public:
  // Shared by the work and the UI thread.
  using Progress = ZamrelBackgroundWork::Progress;
  using Work = ZamrelBackgroundWork::Work;

  // UI thread. True when the work ran to its end and was not cancelled, not
  // even after it ended. False also when the application quits meanwhile;
  // the work then runs on alone, so it must own everything it uses.
  static bool run(ZamrelDialogs& dialogs, QWidget* parent, const QString& title, int show_after_ms, Work work);
};
