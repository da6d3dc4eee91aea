#pragma once

#include <qcustomplot.h>

#include <QImage>
#include <QPointer>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/zamrel_line_summary.h"
#include "analysis/zamrel_point_index.h"
#include "analysis/zamrel_summarised_line.h"
#include "analysis/zamrel_summary_maker.h"
#include "analysis/zamrel_view_span.h"
#include "plot/zamrel_pixel_ink.h"
#include "sensors/zamrel_data_history.h"

// A graph line for histories of millions of samples, drawn per pixel column
// of the key axis: each column shows the span between its samples' lowest
// and highest value, joined to its neighbours as the line through every
// sample would be, and its markers as the stack of circles they make. A
// frame costs about the number of pixel columns, whatever the number of
// samples; nothing is left out of the data, and every sample still counts
// for the extent of its column. Values beyond the axes are drawn on the
// plot's edge, so no value can stall a frame.
//
// It draws a history in place (set_samples), not the graph's own data
// container, which stays empty: times in order, values, shared with whoever
// reads it too. The history may grow between frames; a different history
// starts the summaries over.
class ZamrelDenseGraph : public QCPGraph {
  Q_OBJECT

 public:
  using Samples = std::shared_ptr<const DataHistory>;

  ZamrelDenseGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

  // The line makes its summary and click index itself, in place.
  void set_samples(Samples samples);
  // The line draws `samples` with the summary and index that `maker`
  // keeps of them, which may have been made for another line before and
  // may be made on a thread of its own: until they are ready the line
  // draws nothing and offers nothing to a click, and the plot is drawn
  // again once they are.
  void set_samples(Samples samples, std::shared_ptr<ZamrelSummaryMaker> maker);
  // How many of the newest samples the line's summary keeps in its finest
  // detail (ZamrelLineSummary::keep_fine); drawing is the same either way.
  void keep_fine(std::size_t samples);
  // The click index of the samples drawn, brought up to them; null while
  // it is being made, or without samples.
  const ZamrelPointIndex* point_index() const;
  // True when the summary and index stand for the samples as they are.
  bool summary_ready() const { return update_summary() != nullptr; }
  // Two lines over the same plot area, `upper` drawn right after `lower`,
  // share one ink layer: the lower line leaves what it inked for the upper
  // one, which lays both over the plot in one image instead of two. When
  // anything visible would be drawn between them, each lays its own.
  static void share_ink(ZamrelDenseGraph* lower, ZamrelDenseGraph* upper);
  // The line inks on a layer of its own again, handing on to no other.
  static void own_ink(ZamrelDenseGraph* line);
  // The times at which the line's samples stop for a while (a board lost
  // and found again, in time order): the line is not drawn across them.
  // Every sample lies at or before such a time or after it.
  void set_breaks(std::vector<double> times);
  // `current` draws a current: its summary also keeps the integrals a
  // stretch needs, its energy paired with what `voltage` draws.
  static void pair_current(ZamrelDenseGraph* current, ZamrelDenseGraph* voltage);
  // `samples` with the summary `line` keeps of them, brought up to date;
  // without it where the line (which may be null) draws other samples.
  static ZamrelSummarisedLine summarised(const ZamrelDenseGraph* line, const Samples& samples);
  const Samples& samples() const { return samples_; }
  std::size_t sample_count() const { return samples_ ? samples_->time.size() : 0; }
  // Sample k as a point of the graph: its time as the key.
  QCPGraphData sample(std::size_t k) const { return QCPGraphData(samples_->time[k], samples_->value[k]); }
  // The plottable interface counts and reads the samples drawn.
  int dataCount() const override { return static_cast<int>(sample_count()); }
  double dataMainKey(int index) const override { return samples_->time[static_cast<std::size_t>(index)]; }
  double dataSortKey(int index) const override { return dataMainKey(index); }
  double dataMainValue(int index) const override { return samples_->value[static_cast<std::size_t>(index)]; }

  // One pixel column of the key axis, in the plot's pixels.
  struct Column {
    double x_first, x_last;  // where its first and last sample lie
    double y_first, y_last;  // their values
    double y_top, y_bottom;  // its highest and lowest sample (top <= bottom)
    int count;               // samples in it
    int first;               // index of its first sample
    bool joined = true;      // false: a break lies between it and the column before
  };
  // The columns of the visible data, in key order. Empty when the axes are
  // not laid out. Kept until the samples or the axes' mapping change, so
  // that a frame can work them out in a turn of the event loop ahead of its
  // replot: at millions of samples they are about half of a replot's work.
  const std::vector<Column>& pixel_columns() const;
  // The lowest and highest value of the samples whose keys lie in `keys`
  // (both ends included); none when no sample does. Costs a binary search
  // and a few reads of the summary, whatever the number of samples.
  ZamrelExtent value_extent(ZamrelSpan keys) const;

 signals:
  // The summary made off the UI thread is ready: the line can be drawn,
  // and what it holds fits the axes. The plot is drawn again after it.
  void summary_made();

 protected:
  void draw(QCPPainter* painter) override;

 private:
  // True when `upper_` is drawn next after this line, into the same buffer
  // over the same plot area, with nothing visible drawn between the two.
  bool upper_draws_next() const;
  void draw_line(const std::vector<Column>& columns, double scale);
  void draw_markers(const std::vector<Column>& columns, double scale);
  // Draws the marker again when its style or the device's scale changed.
  void update_marker_stamp(double device_scale);
  // The summary brought up to the samples; null while it is being made.
  const ZamrelLineSummary* update_summary() const;
  const ZamrelLineSummary& summary() const { return maker_->summary(); }
  // Runs on the UI thread once a build of the summary has ended.
  void summary_built();
  // The first sample index in [from, end) that `in_column` refuses, or end;
  // `blocks_hint` is about how many blocks the column spans.
  template <typename InColumn>
  int column_end(int from, int end, int blocks_hint, const InColumn& in_column) const;
  // Asks for the memory of sample `guess` and of its summary keys ahead of use.
  void prefetch_column_end(int guess, int stop) const;

  // kBlock samples (kFan groups of the summary) are the steps of the key search.
  static constexpr int kFan = static_cast<int>(ZamrelLineSummary::kFan);
  static constexpr int kBlock = static_cast<int>(ZamrelLineSummary::kBlock);
  // Up to this many samples in a column, each gets its own marker; beyond,
  // they stack into one shape from the lowest to the highest.
  static constexpr int kOwnMarkers = 8;
  Samples samples_;
  // The summary of the samples from their start: any run of samples is a
  // few reads of it at its two ends, however long the history. It follows
  // the history as it grows and starts over when the history does.
  std::shared_ptr<ZamrelSummaryMaker> maker_;
  std::optional<std::size_t> fine_samples_;
  // Lets go with the line: a build that ends later finds it gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  // For a current, the line whose samples its energy pairs with.
  bool current_ = false;
  QPointer<ZamrelDenseGraph> voltage_;

  // What the kept columns were worked out for.
  struct ColumnsFor {
    const QCPAxis* key_axis;
    const QCPAxis* value_axis;
    const DataHistory* samples;
    std::size_t count;
    double first_key, last_key;
    double key_origin, key_base, key_slope;
    double value_origin, value_base, value_slope;
    QRect rect;
    std::size_t breaks_changed;
    bool operator==(const ColumnsFor& o) const;
  };
  std::optional<ColumnsFor> columns_for() const;
  std::vector<double> breaks_;
  // Counts the changes of breaks_, for the kept columns.
  std::size_t breaks_changed_ = 0;
  mutable std::optional<ColumnsFor> columns_made_for_;
  mutable std::vector<Column> columns_;

  std::shared_ptr<ZamrelPixelInk> ink_ = std::make_shared<ZamrelPixelInk>();
  QPointer<ZamrelDenseGraph> upper_;  // lays this line's ink with its own
  // One marker, drawn once by the scatter style and handed to ink_ to stamp.
  QImage stamp_;
  QCPScatterStyle stamp_style_;
  double stamp_scale_ = 0;
};
