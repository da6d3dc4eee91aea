#include "samples/zamrel_history_cursor.h"

namespace {

bool same_record(const std::weak_ptr<ZamrelSensor>& a, const std::shared_ptr<ZamrelSensor>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void ZamrelHistoryCursor::copy_new(const std::shared_ptr<ZamrelSensor>& sensor, SeriesChunk& out) {
  out = SeriesChunk{};
  if (!sensor) return;
  const DataHistory& history = sensor->data_history;
  const std::size_t size = history.time.size();
  // A new record starts the reader over even before its first sample, so that
  // nothing of a dropped record is paired with it.
  if (!same_record(source_, sensor) || size < copied_) {
    source_ = sensor;
    copied_ = 0;
    out.restart = true;
  }
  if (size == 0) return;
  out.has_samples = true;
  out.history = history;
  out.first_new = copied_;
  copied_ = size;
}

void ZamrelHistoryCursor::reset() {
  source_.reset();
  copied_ = 0;
}
