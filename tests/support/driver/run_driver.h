#pragma once

#include <QString>
#include <string>
#include <vector>

#include "analysis/zamrel_stop_conditions.h"

#include "support/driver/window_driver.h"

class ZamrelPostWaits;

// The run beyond the Start and Stop presses: the action behind the button,
// the resolution preset the boards are given between runs, the run's
// journal on disk, and how long the link's posted calls waited for the
// window's thread.
class ZamrelRunDriver : public ZamrelDriverPart {
 public:
  using ZamrelDriverPart::ZamrelDriverPart;

  // What Start/Stop does, reached past the button: a second press while the
  // first one's warning is open, when the button itself is disabled.
  void toggle_start_stop();

  // The preset the boards were given last: "fast", "balanced", "best" or "extreme".
  QString resolution() const;
  // A preset by its name, as each preset's button gives its own; a name no
  // button has reaches the window only this way.
  void set_resolution(const QString& preset);

  // The conditions of the runs from the next Start on.
  void set_conditions(std::vector<ZamrelStopCondition> conditions);

  // The journal of the run going on, or of the last one.
  std::string journal_path() const;
  // Ends the journal and waits until it is on the disk; false when that
  // takes longer than `timeout_s`.
  [[nodiscard]] bool finish_journal(double timeout_s);

  // The record of the posted calls' waits.
  const ZamrelPostWaits& post_waits() const;
};
