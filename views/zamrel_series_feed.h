#pragma once

#include <cstddef>
#include <memory>

#include "analysis/zamrel_summary_maker.h"
#include "plot/zamrel_dense_graph.h"
#include "samples/zamrel_history_cursor.h"

// The window's reading of one sensor's history: the history as the last
// pass took it under the manager's lock, sharing its blocks, which the line
// draws from, the table's rows read and the point index summarises, all in
// place. Nothing of it is copied sample by sample; a pass only looks at
// what arrived since the last one, for the data limits, so a pass never
// rescans the history. The reading outlives plot lines: a re-layout makes a
// new line, which the next pass with samples shows it on.
class ZamrelSeriesFeed {
 public:
  // Where the reading stands; its copy_new runs with the manager's lock held.
  ZamrelHistoryCursor& cursor() { return cursor_; }
  // Without the lock: takes the chunk's history as the reading and shows it
  // on `line`; a new record without samples empties the reading but not the
  // line. True when what the line shows changed.
  bool apply(ZamrelDenseGraph* line, SeriesChunk& chunk);
  // A run reset: the next pass reads everything anew.
  void reset();

  // The reading, shared with the line and with the table rows made from it.
  // A reading that starts over is a new object; the old one stays as it was.
  std::shared_ptr<const DataHistory> data() const { return history_; }
  // The summary and click index of the reading, which the lines that show
  // it draw from: they outlive a line, so a new line over a long reading
  // need not make them again. Made off the UI thread where many samples
  // are new at once.
  const std::shared_ptr<ZamrelSummaryMaker>& summaries() const { return maker_; }
  std::size_t size() const { return history_ ? history_->time.size() : 0; }
  bool empty() const { return size() == 0; }
  double first_time() const { return history_->time.front(); }
  double last_time() const { return history_->time.back(); }
  // The lowest and highest value of the first samples, those whose
  // extremes are known (has_extremes: any).
  double min_value() const { return min_value_; }
  double max_value() const { return max_value_; }
  bool has_extremes() const { return extremes_of_ > 0; }
  // Brings the extremes up to the reading: at once where few samples are
  // new; where many, from the reading's summary once it is made, which is
  // started here where no line has asked for it (a current's paired with
  // the reading of `voltage`). True when they cover every sample.
  bool settle_extremes(const ZamrelSeriesFeed* voltage);

 private:
  ZamrelHistoryCursor cursor_;
  std::shared_ptr<DataHistory> history_;
  std::shared_ptr<ZamrelSummaryMaker> maker_;
  // Takes samples extremes_of_ .. end - 1 into the extremes.
  void take_extremes(std::size_t end);
  double min_value_ = 0, max_value_ = 0;
  std::size_t extremes_of_ = 0;  // samples the extremes cover
};
