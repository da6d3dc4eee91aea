/*
 * Thins the visible samples to a few points per pixel column before QCPGraph draws them. Both
 * overrides ask columns() to split the range they are given; when it declines, the base class does
 * the work on the same range. columns() first extends the block summary and then lets extent()
 * read it, so that order must stay. The summary is a cache kept between redraws, mutable because
 * the drawing hooks are const.
 */
#include "views/zamrel_dense_graph.h"

#include <algorithm>
#include <cmath>

// Adds blocks that became full since the last call. With 200 samples that makes three blocks of
// 64; samples 192 to 199 stay out and extent() reads them one by one.
void ZamrelDenseGraph::update_summary() const {
  const int size = mDataContainer->size();
  const int full_blocks = size / kBlock;
  // Blocks are found by sample index, so data that shrank below them or begins at another key
  // would make them describe the wrong samples.
  const bool restarted = size == 0 || static_cast<int>(block_min_.size()) > full_blocks ||
                         (!block_min_.empty() && mDataContainer->constBegin()->key != summary_first_key_);
  if (restarted) {
    block_min_.clear();
    block_max_.clear();
    if (size > 0) summary_first_key_ = mDataContainer->constBegin()->key;
  }
  const auto data = mDataContainer->constBegin();
  for (int b = static_cast<int>(block_min_.size()); b < full_blocks; ++b) {
    double lo = data[b * kBlock].value, hi = lo;
    for (int i = b * kBlock + 1; i < (b + 1) * kBlock; ++i) {
      lo = std::min(lo, data[i].value);
      hi = std::max(hi, data[i].value);
    }
    block_min_.push_back(lo);
    block_max_.push_back(hi);
  }
}

// Both indexes are inclusive and must exist, since data[first] seeds the result. For 60 to 200 in
// 201 samples it reads 60 to 63 singly, takes blocks 1 and 2 whole, then reads 192 to 200 singly.
void ZamrelDenseGraph::extent(int first, int last, double& lo, double& hi) const {
  const auto data = mDataContainer->constBegin();
  lo = hi = data[first].value;
  int i = first;
  const int stop = last + 1;
  while (i < stop) {
    const int block = i / kBlock;
    if (i % kBlock == 0 && i + kBlock <= stop && block < static_cast<int>(block_min_.size())) {
      lo = std::min(lo, block_min_[static_cast<std::size_t>(block)]);
      hi = std::max(hi, block_max_[static_cast<std::size_t>(block)]);
      i += kBlock;
    } else {
      lo = std::min(lo, data[i].value);
      hi = std::max(hi, data[i].value);
      ++i;
    }
  }
}

bool ZamrelDenseGraph::columns(const QCPGraphDataContainer::const_iterator& begin,
                               const QCPGraphDataContainer::const_iterator& end, std::vector<Column>& out) const {
  QCPAxis* key_axis = mKeyAxis.data();
  const int count = static_cast<int>(end - begin);
  // One pixel spans the same key distance everywhere only on a linear axis, and the column width
  // below relies on that.
  if (!mAdaptiveSampling || !key_axis || count < 2 || key_axis->scaleType() != QCPAxis::stLinear) return false;
  const double pixels = std::abs(key_axis->coordToPixel((end - 1)->key) - key_axis->coordToPixel(begin->key));
  // Over 800 pixels, fewer than 3200 samples go to the base class.
  if (count < 4 * std::max(1.0, pixels)) return false;  // sparse enough to draw every sample

  update_summary();
  const auto data_begin = mDataContainer->constBegin();
  const double key_per_pixel = std::abs(key_axis->pixelToCoord(1.0) - key_axis->pixelToCoord(0.0));
  out.clear();
  auto it = begin;
  while (it != end) {
    const double column_end = it->key + key_per_pixel;
    // The binary search needs keys in ascending order, as the container keeps them. A column
    // starts at a sample, so gaps in the data produce no empty columns.
    auto next = std::upper_bound(it, end, column_end, [](double key, const QCPGraphData& d) { return key < d.key; });
    // Each column takes at least one sample, so the loop moves on.
    if (next == it) ++next;
    // Indexes count from the start of the container, not from begin, to match the summary blocks.
    Column c{static_cast<int>(it - data_begin), static_cast<int>(next - data_begin) - 1, 0, 0};
    extent(c.first, c.last, c.min, c.max);
    out.push_back(c);
    it = next;
  }
  return true;
}

void ZamrelDenseGraph::getOptimizedLineData(QVector<QCPGraphData>* line_data,
                                            const QCPGraphDataContainer::const_iterator& begin,
                                            const QCPGraphDataContainer::const_iterator& end) const {
  std::vector<Column> cols;
  if (!line_data || !columns(begin, end, cols)) {
    QCPGraph::getOptimizedLineData(line_data, begin, end);
    return;
  }
  const auto data = mDataContainer->constBegin();
  line_data->clear();
  line_data->reserve(static_cast<int>(cols.size()) * 4);
  for (const Column& c : cols) {
    const QCPGraphData& first = data[c.first];
    // The first and last samples keep their own keys and values, so the line between neighbouring
    // columns joins where the data does.
    line_data->append(first);
    if (c.last > c.first) {
      // Within one pixel column the order of the extremes does not show.
      line_data->append(QCPGraphData(first.key, c.min));
      line_data->append(QCPGraphData(first.key, c.max));
      line_data->append(data[c.last]);
    }
  }
}

void ZamrelDenseGraph::getOptimizedScatterData(QVector<QCPGraphData>* scatter_data,
                                               QCPGraphDataContainer::const_iterator begin,
                                               QCPGraphDataContainer::const_iterator end) const {
  std::vector<Column> cols;
  QCPAxis* value_axis = mValueAxis.data();
  if (!scatter_data || !value_axis || !columns(begin, end, cols)) {
    QCPGraph::getOptimizedScatterData(scatter_data, begin, end);
    return;
  }
  const auto data = mDataContainer->constBegin();
  // Markers stacked a marker's size apart cover a column's extent as the
  // markers of all its samples would.
  const double step =
      std::max(1.0, mScatterStyle.size()) * std::abs(value_axis->pixelToCoord(1.0) - value_axis->pixelToCoord(0.0));
  scatter_data->clear();
  for (const Column& c : cols) {
    const double key = data[c.first].key;
    if (c.last == c.first) {
      scatter_data->append(data[c.first]);
      continue;
    }
    // The step is at least one pixel in value units. An extent of 0 to 10 with step 4 gives
    // markers at 0, 4 and 8; the maximum is added after the loop.
    for (double v = c.min; v < c.max; v += step) scatter_data->append(QCPGraphData(key, v));
    scatter_data->append(QCPGraphData(key, c.max));
  }
}
