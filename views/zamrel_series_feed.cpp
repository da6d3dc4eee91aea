/*
 * Keeps one sensor's history in a shared object, along with the lowest and highest value of its
 * first extremes_of_ samples. On each pass apply replaces the object's contents and points the
 * line at it. Few new samples join the extremes there; a larger backlog waits for settle_extremes,
 * which returns false until the summary can cover it.
 */
#include "views/zamrel_series_feed.h"

#include <algorithm>

bool ZamrelSeriesFeed::apply(ZamrelDenseGraph* line, SeriesChunk& chunk) {
  bool changed = false;
  if (chunk.restart || !history_) {
    history_ = std::make_shared<DataHistory>();
    maker_ = std::make_shared<ZamrelSummaryMaker>(ZamrelSummaryMaker::kInPlace);
    extremes_of_ = 0;
    changed = true;
  }
  // The line keeps what it shows until its sensor has samples.
  if (!chunk.has_samples) return false;
  if (chunk.new_count() > 0) {
    *history_ = std::move(chunk.history);
    if (size() - extremes_of_ <= ZamrelSummaryMaker::kInPlace) take_extremes(size());
    changed = true;
  }
  if (line && line->samples() != history_) {
    line->set_samples(history_, maker_);
    changed = true;
  }
  return changed;
}

void ZamrelSeriesFeed::take_extremes(std::size_t end) {
  if (end <= extremes_of_) return;
  double lo = 0, hi = 0;
  bool first = true;
  history_->value.for_each(extremes_of_, end, [&](double v) {
    lo = first ? v : std::min(lo, v);
    hi = first ? v : std::max(hi, v);
    first = false;
  });
  // While no sample is covered the stored minimum is left out: a leftover 0 would otherwise beat
  // first samples of 3.2 and 3.3.
  min_value_ = extremes_of_ == 0 ? lo : std::min(min_value_, lo);
  max_value_ = extremes_of_ == 0 ? hi : std::max(max_value_, hi);
  extremes_of_ = end;
}

bool ZamrelSeriesFeed::settle_extremes(const ZamrelSeriesFeed* voltage) {
  const std::size_t n = size();
  // Without a history both counts are 0 and this returns true, so maker_ is not null further down.
  if (n - extremes_of_ <= ZamrelSummaryMaker::kInPlace) {
    take_extremes(n);
    return true;
  }
  if (!maker_->made(history_)) {
    if (!maker_->building()) {
      if (voltage) {
        maker_->update(history_, voltage->data());
      } else {
        maker_->update(history_);
      }
    }
    return false;
  }
  // The summary's extremes of the samples it covers, those of the rest read.
  const ZamrelLineSummary& summary = maker_->summary();
  const std::size_t covered = std::min(summary.samples(), n);
  // The summary is used only if it reaches past the known extremes and leaves a tail short enough
  // to read here.
  if (covered > extremes_of_ && n - covered <= ZamrelSummaryMaker::kInPlace) {
    double lo, hi;
    summary.extent(*history_, extremes_of_, covered - 1, lo, hi);
    min_value_ = extremes_of_ == 0 ? lo : std::min(min_value_, lo);
    max_value_ = extremes_of_ == 0 ? hi : std::max(max_value_, hi);
    extremes_of_ = covered;
  }
  if (n - extremes_of_ > ZamrelSummaryMaker::kInPlace) return false;
  take_extremes(n);
  return true;
}

void ZamrelSeriesFeed::reset() {
  cursor_.reset();
  history_.reset();
  maker_.reset();
  extremes_of_ = 0;
}
