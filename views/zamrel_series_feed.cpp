#include "views/zamrel_series_feed.h"

#include <algorithm>

namespace {

bool same_record(const std::weak_ptr<ZamrelSensor>& a, const std::shared_ptr<ZamrelSensor>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void ZamrelGraphData::append_sorted(const std::vector<double>& time, const std::vector<double>& value) {
  const int needed = mData.size() + static_cast<int>(time.size());
  // The first fill takes what it needs; growth after it adds a quarter.
  if (mData.capacity() < needed) mData.reserve(mData.isEmpty() ? needed : needed + needed / 4);
  for (std::size_t k = 0; k < time.size(); ++k) mData.append(QCPGraphData(time[k], value[k]));
}

void ZamrelSeriesFeed::copy_new(const std::shared_ptr<ZamrelSensor>& sensor, SeriesChunk& out) {
  out = SeriesChunk{};
  if (!sensor) return;
  const DataHistory& history = sensor->data_history;
  const std::size_t size = history.time.size();
  if (size == 0) return;
  out.has_samples = true;
  if (!same_record(source_, sensor) || size < copied_) {
    source_ = sensor;
    copied_ = 0;
    out.restart = true;
  }
  out.time.assign(history.time.begin() + static_cast<std::ptrdiff_t>(copied_), history.time.end());
  out.value.assign(history.value.begin() + static_cast<std::ptrdiff_t>(copied_), history.value.end());
  copied_ = size;
}

bool ZamrelSeriesFeed::apply(QCPGraph* line, const SeriesChunk& chunk) {
  if (!chunk.has_samples) return false;
  bool changed = false;
  if (chunk.restart || !copy_) {
    copy_ = QSharedPointer<ZamrelGraphData>::create();
    changed = true;
  }
  if (!chunk.value.empty()) {
    const auto [lo, hi] = std::minmax_element(chunk.value.begin(), chunk.value.end());
    const bool first = copy_->isEmpty();
    min_value_ = first ? *lo : std::min(min_value_, *lo);
    max_value_ = first ? *hi : std::max(max_value_, *hi);
    copy_->append_sorted(chunk.time, chunk.value);
    changed = true;
  }
  if (line && line->data() != copy_) {
    line->setData(copy_);
    changed = true;
  }
  return changed;
}

void ZamrelSeriesFeed::reset() {
  source_.reset();
  copied_ = 0;
  copy_.reset();
}
