#include "app/zamrel_step_control.h"

#include <QObject>
#include <QTimer>

#include "analysis/zamrel_step_line.h"
#include "samples/zamrel_link_reader.h"
#include "views/zamrel_board_line.h"

namespace {

// A step is known once the stretch after it ends; a few tenths of a second
// later in the log is soon enough, and each look is one short hold.
constexpr int kPassMs = 250;

}  // namespace

ZamrelStepControl::ZamrelStepControl(QObject* receiver, ZamrelLinkReader& link, Log log, Caption caption,
                                     std::function<bool()> running)
    : link_(link), log_(std::move(log)), caption_(std::move(caption)), running_(std::move(running)) {
  timer_ = new QTimer(receiver);
  timer_->setInterval(kPassMs);
  QObject::connect(timer_, &QTimer::timeout, receiver, [this] {
    if (running_()) pass();
  });
  timer_->start();
}

void ZamrelStepControl::start() { watch_.start(); }

void ZamrelStepControl::pass() {
  try {
    log_steps(watch_.pass(link_));
  } catch (...) {
    // A failed look is skipped; the next one takes what it missed.
  }
}

void ZamrelStepControl::stop() {
  try {
    log_steps(watch_.finish(link_));
    const std::map<std::string, std::vector<ZamrelLoadStep>> all = watch_.steps_now();
    std::size_t count = 0;
    for (const auto& board : all) count += board.second.size();
    if (count == 0) return;
    log_(steps_heading_line(count));
    for (const auto& [uuid, steps] : all) {
      for (const ZamrelLoadStep& step : steps) log_(line(uuid, step));
    }
  } catch (...) {
    // The run has stopped whatever the list does.
  }
}

void ZamrelStepControl::log_steps(const std::vector<ZamrelBoardStep>& steps) {
  for (const ZamrelBoardStep& s : steps) log_(line(s.uuid, s.step));
}

std::string ZamrelStepControl::line(const std::string& uuid, const ZamrelLoadStep& step) {
  const std::string text = step_log_line(step);
  return link_.boards().size() > 1 ? line_naming_board(caption_(uuid), text) : text;
}
