#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/zamrel_dialogs.h"

class QMainWindow;

// The update check: silently 3 s after start-up on its own thread, or on
// demand from the settings dialog with every outcome in a message box, and
// the dialog that offers a newer release.
class ZamrelUpdateControl {
 public:
  // Hands a call to the UI thread from any thread.
  using Post = std::function<void(std::function<void()>)>;

  // `dialogs` are the window's own.
  ZamrelUpdateControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Post post);
  ZamrelUpdateControl(const ZamrelUpdateControl&) = delete;
  ZamrelUpdateControl& operator=(const ZamrelUpdateControl&) = delete;

  void check_for_updates_on_startup();
  void _check_for_updates(bool silent = false);
  void _show_update_dialog(const std::string& new_version, const std::string& release_notes,
                           const std::string& download_url);

 private:
  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Post post_;
};
