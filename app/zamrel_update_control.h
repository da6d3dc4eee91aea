#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/zamrel_dialogs.h"
#include "update/zamrel_update_feed.h"

class QMainWindow;

// The update check: silently 3 s after start-up on its own thread, or on
// demand from the settings dialog with every outcome in a message box, and
// the dialog that offers a newer release.
//
// The control owns the threads its checks run on. When it goes it cancels
// them and waits for them, so that no check reaches it, its window or the
// post afterwards; a cancelled exchange ends within a fraction of a second.
class ZamrelUpdateControl {
 public:
  // Hands a call to the UI thread from any thread.
  using Post = std::function<void(std::function<void()>)>;
  // The exchange with the feed (check_update_feed unless another is given).
  using Exchange =
      std::function<UpdateVerdict(const UpdateSource&, const std::string& own_version, const std::atomic<bool>* cancel)>;

  // `dialogs` are the window's own.
  ZamrelUpdateControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Post post,
                      Exchange exchange = check_update_feed);
  ZamrelUpdateControl(const ZamrelUpdateControl&) = delete;
  ZamrelUpdateControl& operator=(const ZamrelUpdateControl&) = delete;
  ~ZamrelUpdateControl();

  void check_for_updates_on_startup();
  void _check_for_updates(bool silent = false);
  void _show_update_dialog(const std::string& new_version, const std::string& release_notes,
                           const std::string& download_url);

 private:
  struct Worker;

  // Starts `work` on a thread of this control and returns the flag that
  // ends it, which the control also sets when it goes. UI thread only; first
  // joins the workers that have finished.
  std::shared_ptr<std::atomic<bool>> start_worker(std::function<void(const std::atomic<bool>& cancel)> work);
  // The check that shows only a newer release, on the calling thread.
  void silent_check(const std::atomic<bool>* cancel);

  QMainWindow* master_;
  std::shared_ptr<ZamrelDialogs> dialogs_;
  Post post_;
  Exchange exchange_;
  // False once the control is gone, for the calls it posted (UI thread only).
  std::shared_ptr<bool> alive_;
  // Set when the control goes: every check ends, the start-up wait too.
  std::atomic<bool> stopping_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_wake_;
  // Touched on the UI thread only.
  std::vector<std::unique_ptr<Worker>> workers_;
};
