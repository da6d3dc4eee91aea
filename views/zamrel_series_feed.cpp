#include "views/zamrel_series_feed.h"

#include <algorithm>

bool ZamrelSeriesFeed::apply(ZamrelDenseGraph* line, SeriesChunk& chunk) {
  bool changed = false;
  if (chunk.restart || !history_) {
    history_ = std::make_shared<DataHistory>();
    maker_ = std::make_shared<ZamrelSummaryMaker>(ZamrelSummaryMaker::kInPlace);
    changed = true;
  }
  // The line keeps what it shows until its sensor has samples.
  if (!chunk.has_samples) return false;
  if (chunk.new_count() > 0) {
    const ZamrelBlockList<double>& values = chunk.history.value;
    const bool first = history_->time.empty();
    double lo = values[chunk.first_new], hi = lo;
    for (std::size_t k = chunk.first_new + 1; k < values.size(); ++k) {
      lo = std::min(lo, values[k]);
      hi = std::max(hi, values[k]);
    }
    min_value_ = first ? lo : std::min(min_value_, lo);
    max_value_ = first ? hi : std::max(max_value_, hi);
    *history_ = std::move(chunk.history);
    changed = true;
  }
  if (line && line->samples() != history_) {
    line->set_samples(history_, maker_);
    changed = true;
  }
  return changed;
}

void ZamrelSeriesFeed::reset() {
  cursor_.reset();
  history_.reset();
  maker_.reset();
}
