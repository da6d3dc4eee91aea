#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recorder/zamrel_step_watch.h"

class QObject;
class QTimer;
class ZamrelLinkReader;

// The run's load steps in the window: while a run goes, every few tenths of
// a second the boards' new samples go to the step watch and each step found
// becomes a log line (named after its board once there are several); at
// Stop the last samples go too and the log lists every step of the run. UI
// thread.
class ZamrelStepControl {
 public:
  using Log = std::function<void(const std::string&)>;
  using Caption = std::function<std::string(const std::string& uuid)>;

  // The timer lives while `receiver` does.
  ZamrelStepControl(QObject* receiver, ZamrelLinkReader& link, Log log, Caption caption, std::function<bool()> running);
  ZamrelStepControl(const ZamrelStepControl&) = delete;
  ZamrelStepControl& operator=(const ZamrelStepControl&) = delete;

  // The run's reset: no step.
  void start();
  // The boards have STOP: their last samples, then the list.
  void stop();
  // Each board's steps, as if the run ended now, in UUID order.
  std::map<std::string, std::vector<ZamrelLoadStep>> steps_now() const { return watch_.steps_now(); }

 private:
  void pass();
  void log_steps(const std::vector<ZamrelBoardStep>& steps);
  std::string line(const std::string& uuid, const ZamrelLoadStep& step);

  ZamrelLinkReader& link_;
  Log log_;
  Caption caption_;
  std::function<bool()> running_;
  ZamrelStepWatch watch_;
  QTimer* timer_ = nullptr;  // owned by the receiver
};
