#include "views/zamrel_series_feed.h"

#include <algorithm>

void ZamrelGraphData::append_sorted(const std::vector<double>& time, const std::vector<double>& value) {
  const int needed = mData.size() + static_cast<int>(time.size());
  // The first fill takes what it needs; growth after it adds a quarter.
  if (mData.capacity() < needed) mData.reserve(mData.isEmpty() ? needed : needed + needed / 4);
  for (std::size_t k = 0; k < time.size(); ++k) mData.append(QCPGraphData(time[k], value[k]));
}

bool ZamrelSeriesFeed::apply(QCPGraph* line, const SeriesChunk& chunk) {
  bool changed = false;
  if (chunk.restart || !copy_) {
    copy_ = QSharedPointer<ZamrelGraphData>::create();
    changed = true;
  }
  // The line keeps what it shows until its sensor has samples.
  if (!chunk.has_samples) return false;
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
  cursor_.reset();
  copy_.reset();
}
