#include "views/zamrel_series_feed.h"

#include <algorithm>

#include <qcustomplot.h>

namespace {

bool same_record(const std::weak_ptr<ZamrelSensor>& a, const std::shared_ptr<ZamrelSensor>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void ZamrelSeriesFeed::copy_new(const std::shared_ptr<ZamrelSensor>& sensor, SeriesChunk& out) {
  out = SeriesChunk{};
  if (!sensor) return;
  const DataHistory& history = sensor->data_history;
  const std::size_t size = history.time.size();
  if (size == 0) return;
  if (!same_record(source_, sensor) || size < copied_) {
    source_ = sensor;
    copied_ = 0;
    out.restart = true;
  }
  out.time.assign(history.time.begin() + static_cast<std::ptrdiff_t>(copied_), history.time.end());
  out.value.assign(history.value.begin() + static_cast<std::ptrdiff_t>(copied_), history.value.end());
  copied_ = size;
}

void ZamrelSeriesFeed::apply(QCPGraph* line, const SeriesChunk& chunk) {
  if (chunk.restart) {
    count_ = 0;
    if (line) line->data()->clear();
  }
  if (chunk.time.empty()) return;
  if (line) {
    QVector<double> keys(chunk.time.begin(), chunk.time.end());
    QVector<double> values(chunk.value.begin(), chunk.value.end());
    line->addData(keys, values, true);
  }
  const auto [lo, hi] = std::minmax_element(chunk.value.begin(), chunk.value.end());
  if (count_ == 0) {
    first_time_ = chunk.time.front();
    min_value_ = *lo;
    max_value_ = *hi;
  } else {
    min_value_ = std::min(min_value_, *lo);
    max_value_ = std::max(max_value_, *hi);
  }
  last_time_ = chunk.time.back();
  count_ += chunk.time.size();
}

void ZamrelSeriesFeed::reset() {
  source_.reset();
  copied_ = 0;
  count_ = 0;
}
