/*
 * Collects entries from several threads and replays them on the UI thread in one batch. Each put
 * appends an entry under the mutex, or folds into what already waits. The caller then asks
 * fetch_due() and, on true, posts one run_all(), which swaps the queue out and runs it unlocked.
 * live_at_ holds indexes into entries_, so both are emptied in the same hold.
 */
#include "sensors/zamrel_link_outbox.h"

#include <algorithm>

void ZamrelLinkOutbox::add(Entry entry) {
  entries_.push_back(std::move(entry));
  peak_ = std::max(peak_, entries_.size());
}

void ZamrelLinkOutbox::put_call(std::function<void()> fn) {
  ZamrelLock guard(mutex_);
  Entry entry;
  entry.kind = Entry::Kind::call;
  entry.call = std::move(fn);
  add(std::move(entry));
  // Forgetting the slots makes the next live value append behind this call instead of overwriting
  // one ahead of it.
  live_at_.clear();
}

void ZamrelLinkOutbox::put_log(std::string line) {
  ZamrelLock guard(mutex_);
  if (log_lines_ >= kMaxLogLines) {
    ++logs_left_out_;
    return;
  }
  ++log_lines_;
  Entry entry;
  entry.kind = Entry::Kind::log;
  entry.text = std::move(line);
  add(std::move(entry));
}

void ZamrelLinkOutbox::put_live_value(const std::string& uuid, ZamrelSensorKind kind, double reading,
                                      std::optional<double> stored) {
  ZamrelLock guard(mutex_);
  // The size before the append is the index add() will fill. It stays valid because entries_ only
  // grows until run_all() takes it.
  const auto [at, added] = live_at_.try_emplace({uuid, kind}, entries_.size());
  if (!added) {
    entries_[at->second].reading = reading;
    entries_[at->second].stored = stored;
    return;
  }
  Entry entry;
  entry.kind = Entry::Kind::live;
  entry.text = uuid;
  entry.sensor_type = kind;
  entry.reading = reading;
  entry.stored = stored;
  add(std::move(entry));
}

bool ZamrelLinkOutbox::put_press(const std::string& uuid) {
  ZamrelLock guard(mutex_);
  if (!pressed_.insert(uuid).second) return false;
  Entry entry;
  entry.kind = Entry::Kind::press;
  entry.text = uuid;
  add(std::move(entry));
  return true;
}

bool ZamrelLinkOutbox::fetch_due() {
  ZamrelLock guard(mutex_);
  if (fetch_posted_ || (entries_.empty() && logs_left_out_ == 0)) return false;
  fetch_posted_ = true;
  return true;
}

void ZamrelLinkOutbox::run_all(ZamrelAppInterface& app) {
  std::vector<Entry> taken;
  std::size_t left_out = 0;
  {
    ZamrelLock guard(mutex_);
    taken.swap(entries_);
    left_out = logs_left_out_;
    logs_left_out_ = 0;
    log_lines_ = 0;
    live_at_.clear();
    pressed_.clear();
    // Lowered in the same hold as the swap, so an entry put from here on gets a fetch of its own.
    fetch_posted_ = false;
  }
  // Run without the box's mutex: what runs may put more, for the next fetch.
  for (Entry& entry : taken) {
    switch (entry.kind) {
      case Entry::Kind::call:
        entry.call();
        break;
      case Entry::Kind::log:
        app.log(entry.text);
        break;
      case Entry::Kind::live:
        if (entry.stored) {
          app.update_live_value(entry.text, entry.sensor_type, entry.reading, *entry.stored);
        } else {
          app.update_live_unit_unknown(entry.text, entry.sensor_type);
        }
        break;
      case Entry::Kind::press:
        app.on_button_press(entry.text);
        break;
    }
  }
  // With 250 lines put between two fetches, 200 are logged in place and this line reports the
  // other 50 last.
  if (left_out > 0) {
    app.log("[WARNING] " + std::to_string(left_out) +
            " lines of the sensor link's log were left out: they came faster than the log shows them");
  }
}

std::size_t ZamrelLinkOutbox::peak_entries() {
  ZamrelLock guard(mutex_);
  return peak_;
}
