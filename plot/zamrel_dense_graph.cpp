#include "plot/zamrel_dense_graph.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

namespace {

double clamp_to(double value, double lo, double hi) {
  // fmin and fmax take a NaN to the bound instead of passing it on.
  return std::fmax(lo, std::fmin(hi, value));
}

// The pixel of a coordinate on a linear axis, as the axis maps it.
struct Linear {
  explicit Linear(const QCPAxis* axis)
      : origin(axis->range().lower),
        base(axis->coordToPixel(origin)),
        slope(axis->range().size() > 0 ? (axis->coordToPixel(axis->range().upper) - base) / axis->range().size() : 0) {}
  double operator()(double coord) const { return base + (coord - origin) * slope; }
  double origin, base, slope;
};

// The plot's pixel of a key and of a value. Both axes are linear: the pixel
// of a coordinate is a line through the pixels of two of them, worked out
// once instead of once per sample. What lies beyond the axes keeps its true
// place, so that the ink layer and the clipped joins cut the line where it
// leaves the plot (a zoomed view draws nothing along its edges for samples
// it does not show); only a coordinate so far out that the rasteriser could
// not take it is held at a bound far beyond the plot.
struct PixelMap {
  PixelMap(const QCPAxis* key_axis, const QCPAxis* value_axis)
      : kx(key_axis), ky(value_axis), rect(key_axis->axisRect()->rect()) {}
  double x(double key) const { return clamp_to(kx(key), rect.left() - kFar, rect.right() + 1 + kFar); }
  double y(double value) const { return clamp_to(ky(value), rect.top() - kFar, rect.bottom() + 1 + kFar); }
  static constexpr double kFar = 1 << 20;
  Linear kx, ky;
  QRect rect;
};

// What of `line` lies inside `rect` widened by `margin` on every side
// (Liang and Barsky's clipping); false when none of it is.
bool clip_to(QLineF& line, const QRectF& rect, double margin) {
  const double x0 = line.x1(), y0 = line.y1(), dx = line.dx(), dy = line.dy();
  double t0 = 0, t1 = 1;
  const auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!edge(-dx, x0 - (rect.left() - margin)) || !edge(dx, rect.right() + margin - x0) ||
      !edge(-dy, y0 - (rect.top() - margin)) || !edge(dy, rect.bottom() + margin - y0)) {
    return false;
  }
  line = QLineF(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy);
  return true;
}

// Device pixels per plot pixel: 1 on the screen, more in a saved image.
double device_scale(QCPPainter* painter) {
  const double scale = painter->transform().m11() * painter->device()->devicePixelRatioF();
  return scale > 0 ? scale : 1.0;
}

bool same_style(const QCPScatterStyle& a, const QCPScatterStyle& b) {
  return a.shape() == b.shape() && a.size() == b.size() && a.pen() == b.pen() && a.brush() == b.brush();
}

}  // namespace

void ZamrelDenseGraph::set_samples(Samples samples) { set_samples(std::move(samples), nullptr); }

void ZamrelDenseGraph::set_samples(Samples samples, std::shared_ptr<ZamrelSummaryMaker> maker) {
  if (samples == samples_ && maker_ && (!maker || maker == maker_)) return;
  samples_ = std::move(samples);
  columns_made_for_.reset();
  maker_ = maker ? std::move(maker) : std::make_shared<ZamrelSummaryMaker>();
  if (fine_samples_) maker_->keep_fine(*fine_samples_);
  // The build's thread only posts: the line is looked at on the UI thread.
  maker_->on_built([alive = std::weak_ptr<char>(alive_), line = this] {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [alive, line] {
            if (alive.lock()) line->summary_built();
          },
          Qt::QueuedConnection);
    }
  });
}

void ZamrelDenseGraph::keep_fine(std::size_t samples) {
  fine_samples_ = samples;
  if (maker_) maker_->keep_fine(samples);
}

void ZamrelDenseGraph::summary_built() {
  if (!samples_) return;
  emit summary_made();
  if (QCustomPlot* plot = parentPlot()) plot->replot(QCustomPlot::rpQueuedReplot);
}

const ZamrelPointIndex* ZamrelDenseGraph::point_index() const {
  return sample_count() > 0 && update_summary() ? &maker_->index() : nullptr;
}

void ZamrelDenseGraph::set_breaks(std::vector<double> times) {
  if (times == breaks_) return;
  breaks_ = std::move(times);
  ++breaks_changed_;
}

void ZamrelDenseGraph::pair_current(ZamrelDenseGraph* current, ZamrelDenseGraph* voltage) {
  current->current_ = true;
  current->voltage_ = voltage;
}

const ZamrelLineSummary* ZamrelDenseGraph::update_summary() const {
  if (!maker_) return nullptr;
  const bool ready = current_ ? maker_->update(samples_, voltage_ ? voltage_->samples() : nullptr) : maker_->update(samples_);
  return ready ? &maker_->summary() : nullptr;
}

ZamrelSummarisedLine ZamrelDenseGraph::summarised(const ZamrelDenseGraph* line, const Samples& samples) {
  if (!line || !samples || line->samples_ != samples) return {samples, nullptr};
  return {samples, line->update_summary()};
}

template <typename InColumn>
int ZamrelDenseGraph::column_end(int from, int end, int blocks_hint, const InColumn& in_column) const {
  // The column's end is looked for first among the blocks' first keys,
  // around where the last column's size puts it and in steps that grow from
  // there: the samples come at a steady rate, so it is found in a few reads
  // close together, where a binary search over the whole history missed the
  // cache at nearly every step. The groups of that block, then its samples,
  // narrow it down.
  const ZamrelBlockList<double>& sample_keys = samples_->time;
  const ZamrelBlockList<double>& block_keys = summary().block_keys();
  const auto block_key = [&](int b) { return block_keys[static_cast<std::size_t>(b)]; };
  int i = from, stop = end;
  const int b_first = from / kBlock + 1;
  const int b_end = std::min(static_cast<int>(block_keys.size()), (end + kBlock - 1) / kBlock);
  if (b_first < b_end) {
    // The first block whose first key is outside the column lies in [b_lo, b_hi].
    int b_lo = b_first, b_hi = b_end;
    const int guess = std::clamp(b_first + blocks_hint - 1, b_first, b_end - 1);
    if (in_column(block_key(guess))) {
      b_lo = guess + 1;
      for (int step = 1; b_lo < b_end; step *= 2) {
        const int probe = std::min(b_end - 1, b_lo + step - 1);
        if (!in_column(block_key(probe))) {
          b_hi = probe;
          break;
        }
        b_lo = probe + 1;
      }
    } else {
      b_hi = guess;
      for (int step = 1; b_hi > b_first; step *= 2) {
        const int probe = std::max(b_first, b_hi - step);
        if (in_column(block_key(probe))) {
          b_lo = probe + 1;
          break;
        }
        b_hi = probe;
      }
    }
    while (b_lo < b_hi) {
      const int mid = b_lo + (b_hi - b_lo) / 2;
      if (in_column(block_key(mid))) {
        b_lo = mid + 1;
      } else {
        b_hi = mid;
      }
    }
    // The end lies in the block before b_lo.
    i = std::max(from, (b_lo - 1) * kBlock);
    if (b_lo < b_end) stop = std::min(end, b_lo * kBlock);
  }
  const int g_first = i / kFan + 1;
  const int g_end = std::min(static_cast<int>(summary().groups()), (stop + kFan - 1) / kFan);
  if (g_first < g_end) {
    // The first group in [g_first, g_end) whose first key is outside the column.
    int g = g_first, g_hi = g_end;
    while (g < g_hi) {
      const int mid = g + (g_hi - g) / 2;
      if (in_column(summary().group_key(*samples_, static_cast<std::size_t>(mid)))) {
        g = mid + 1;
      } else {
        g_hi = mid;
      }
    }
    i = std::max(i, (g - 1) * kFan);
    if (g < g_end) stop = std::min(stop, g * kFan);
  }
  return static_cast<int>(
      sample_keys.find_if_not(static_cast<std::size_t>(i), static_cast<std::size_t>(std::max(i, stop)), in_column));
}

void ZamrelDenseGraph::prefetch_column_end(int guess, int stop) const {
  if (guess >= stop) return;
  const auto i = static_cast<std::size_t>(guess);
  __builtin_prefetch(&samples_->time[i]);
  __builtin_prefetch(&samples_->value[i]);
  const ZamrelBlockList<double>& block_keys = summary().block_keys();
  summary().prefetch_group(*samples_, i / kFan);
  if (i / kBlock < block_keys.size()) __builtin_prefetch(&block_keys[i / kBlock]);
}

ZamrelExtent ZamrelDenseGraph::value_extent(ZamrelSpan keys) const {
  if (sample_count() == 0) return std::nullopt;
  const ZamrelBlockList<double>& times = samples_->time;
  const auto first = std::partition_point(times.begin(), times.end(), [&](double k) { return k < keys.lower; });
  const auto after = std::partition_point(first, times.end(), [&](double k) { return k <= keys.upper; });
  if (first == after) return std::nullopt;
  const ZamrelLineSummary* summary = update_summary();
  if (!summary) return std::nullopt;
  double lo, hi;
  summary->extent(*samples_, first.index(), after.index() - 1, lo, hi);
  return ZamrelSpan{lo, hi};
}

bool ZamrelDenseGraph::ColumnsFor::operator==(const ColumnsFor& o) const {
  return key_axis == o.key_axis && value_axis == o.value_axis && samples == o.samples && count == o.count &&
         first_key == o.first_key && last_key == o.last_key && key_origin == o.key_origin && key_base == o.key_base &&
         key_slope == o.key_slope && value_origin == o.value_origin && value_base == o.value_base &&
         value_slope == o.value_slope && rect == o.rect && breaks_changed == o.breaks_changed;
}

std::optional<ZamrelDenseGraph::ColumnsFor> ZamrelDenseGraph::columns_for() const {
  QCPAxis* key_axis = mKeyAxis.data();
  QCPAxis* value_axis = mValueAxis.data();
  if (!key_axis || !value_axis || sample_count() == 0) return std::nullopt;
  const PixelMap map(key_axis, value_axis);
  // The first and last keys tell a history that started over in place,
  // as the summary does.
  return ColumnsFor{key_axis,           value_axis,    samples_.get(), sample_count(),
                    samples_->time[0],  samples_->time[sample_count() - 1],
                    map.kx.origin,      map.kx.base,   map.kx.slope,   map.ky.origin,
                    map.ky.base,        map.ky.slope,  map.rect,       breaks_changed_};
}

const std::vector<ZamrelDenseGraph::Column>& ZamrelDenseGraph::pixel_columns() const {
  const std::optional<ColumnsFor> wanted = columns_for();
  if (wanted && columns_made_for_ && *columns_made_for_ == *wanted) return columns_;
  columns_made_for_ = wanted;
  std::vector<Column>& out = columns_;
  out.clear();
  if (!wanted) return out;
  QCPAxis* key_axis = mKeyAxis.data();
  QCPAxis* value_axis = mValueAxis.data();
  // The samples inside the key range and one more on each side, as a graph
  // line draws them, so that the line runs on to the plot's edges.
  const ZamrelBlockList<double>& keys = samples_->time;
  const ZamrelBlockList<double>& values = samples_->value;
  const QCPRange range = key_axis->range();
  auto begin = std::partition_point(keys.begin(), keys.end(), [&](double k) { return k < range.lower; });
  auto end = std::partition_point(begin, keys.end(), [&](double k) { return k <= range.upper; });
  if (begin != keys.begin()) --begin;
  if (end != keys.end()) ++end;
  if (begin == end) return out;
  // A line whose summary is being made draws nothing yet, and is asked again.
  if (!update_summary()) {
    columns_made_for_.reset();
    return out;
  }

  const PixelMap map(key_axis, value_axis);
  out.reserve(std::min<std::size_t>(static_cast<std::size_t>(end - begin), static_cast<std::size_t>(map.rect.width() + 4)));
  // Every step takes at least one sample, so this ends whatever the keys.
  const int stop = static_cast<int>(end.index());
  // The first sample after each break: no column holds samples of both
  // sides, and none is joined to the one before it across.
  std::vector<int> after_breaks;
  for (const double t : breaks_) {
    const auto after = std::partition_point(begin, end, [&](double k) { return k <= t; });
    if (after != begin && after != end) after_breaks.push_back(static_cast<int>(after.index()));
  }
  auto next_break = after_breaks.begin();
  int blocks_hint = 1;
  for (int first = static_cast<int>(begin.index()); first < stop;) {
    const bool joined = next_break == after_breaks.end() || *next_break != first;
    while (next_break != after_breaks.end() && *next_break <= first) ++next_break;
    const int limit = next_break == after_breaks.end() ? stop : *next_break;
    const double x = map.x(keys[static_cast<std::size_t>(first)]);
    const double edge = std::floor(x) + 1;
    const int next = column_end(first + 1, limit, blocks_hint, [&](double key) { return map.x(key) < edge; });
    blocks_hint = (next - first) / kBlock;
    const int last = next - 1;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };
    // At millions of samples every column's first reads miss the cache; the
    // memory two columns on, where the samples' steady rate puts its end, is
    // asked for now, so that those misses overlap this column's work.
    prefetch_column_end(next + 2 * (next - first), stop);
    Column c{x, map.x(keys[at(last)]), map.y(values[at(first)]), map.y(values[at(last)]), 0, 0, next - first, first, joined};
    if (c.count == 1) {
      c.y_top = c.y_bottom = c.y_first;
    } else {
      double lo, hi;
      summary().extent(*samples_, at(first), at(last), lo, hi);
      const double a = map.y(lo), b = map.y(hi);
      c.y_top = std::min(a, b);
      c.y_bottom = std::max(a, b);
    }
    out.push_back(c);
    first = next;
  }
  return out;
}

void ZamrelDenseGraph::share_ink(ZamrelDenseGraph* lower, ZamrelDenseGraph* upper) {
  lower->upper_ = upper;
  upper->ink_ = lower->ink_;
}

void ZamrelDenseGraph::own_ink(ZamrelDenseGraph* line) {
  line->upper_ = nullptr;
  if (line->ink_.use_count() > 1) line->ink_ = std::make_shared<ZamrelPixelInk>();
}

bool ZamrelDenseGraph::upper_draws_next() const {
  const ZamrelDenseGraph* upper = upper_.data();
  if (!upper || upper->ink_ != ink_ || !upper->realVisibility() || upper->parentPlot() != parentPlot() ||
      upper->keyAxis() != keyAxis() || upper->keyAxis()->axisRect() != keyAxis()->axisRect()) {
    return false;
  }
  // Layers are drawn in order, each its children in order; a layer of its
  // own buffer starts another image.
  QCustomPlot* plot = parentPlot();
  const int first = layer()->index(), last = upper->layer()->index();
  if (first > last) return false;
  bool after_this = false;
  for (int k = first; k <= last; ++k) {
    QCPLayer* l = plot->layer(k);
    if (l->mode() != QCPLayer::lmLogical) return false;
    for (QCPLayerable* child : l->children()) {
      if (child == this) {
        after_this = true;
      } else if (child == upper) {
        return after_this;
      } else if (after_this && child->realVisibility()) {
        return false;
      }
    }
  }
  return false;
}

void ZamrelDenseGraph::draw(QCPPainter* painter) {
  // Ink a lower line left for this one is laid at every return, below
  // whatever this line draws.
  const auto lay_left_ink = [&] {
    if (ink_->open()) ink_->end(painter);
  };
  QCPAxis* key_axis = mKeyAxis.data();
  QCPAxis* value_axis = mValueAxis.data();
  if (!key_axis || !value_axis) return lay_left_ink();
  if (key_axis->orientation() != Qt::Horizontal || key_axis->rangeReversed() ||
      key_axis->scaleType() != QCPAxis::stLinear || value_axis->scaleType() != QCPAxis::stLinear ||
      (mLineStyle != lsLine && mLineStyle != lsNone)) {
    lay_left_ink();
    QCPGraph::draw(painter);
    return;
  }
  const std::vector<Column>& columns = pixel_columns();
  if (columns.empty()) return lay_left_ink();
  const double scale = device_scale(painter);
  const QRect area = key_axis->axisRect()->rect();
  if (!ink_->open_over(area, scale)) {
    lay_left_ink();
    ink_->begin(area, scale);
  }
  if (mLineStyle == lsLine && mPen.style() != Qt::NoPen && mPen.color().alpha() != 0) draw_line(columns, scale);
  if (!mScatterStyle.isNone()) draw_markers(columns, scale);
  if (!upper_draws_next()) ink_->end(painter);
}

void ZamrelDenseGraph::draw_line(const std::vector<Column>& columns, double scale) {
  // A column's span is a bar of the pen's width on whole device pixels,
  // which costs the pixels it covers; stroking the same zigzag with the pen
  // cost seconds at a million samples. Only the long segments between the
  // columns of a sparse line are stroked.
  const double width = std::max(1.0, std::round(mPen.widthF() * scale)) / scale;
  const QRgb colour = mPen.color().rgba();
  const QRectF plot = mKeyAxis->axisRect()->rect();
  QVector<QLineF> joins;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    double top = c.y_top, bottom = c.y_bottom;
    if (i > 0 && c.joined) {
      const Column& p = columns[i - 1];
      if (c.x_first - p.x_last <= 1.0) {
        // Between neighbouring columns the join is at most a pixel wide:
        // the bar reaching to where the last column ended draws it.
        top = std::min(top, p.y_last);
        bottom = std::max(bottom, p.y_last);
      } else {
        QLineF join(p.x_last, p.y_last, c.x_first, c.y_first);
        if (clip_to(join, plot, width + 2)) joins.append(join);
      }
    }
    ink_->bar((c.x_first + c.x_last) / 2 - width / 2, width, top, bottom);
  }
  ink_->fill(colour);
  ink_->lines(joins, mPen, mAntialiased);
}

void ZamrelDenseGraph::update_marker_stamp(double scale) {
  if (!stamp_.isNull() && stamp_scale_ == scale && same_style(stamp_style_, mScatterStyle)) return;
  const double pen_width = std::max(1.0, mScatterStyle.pen().widthF());
  const double logical = mScatterStyle.size() + pen_width + 2;  // room for the antialiased rim
  const int side = static_cast<int>(std::ceil(logical * scale)) | 1;
  stamp_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
  stamp_.fill(Qt::transparent);
  stamp_.setDevicePixelRatio(scale);
  QCPPainter p(&stamp_);
  p.setRenderHint(QPainter::Antialiasing, mAntialiasedScatters);
  mScatterStyle.applyTo(&p, mPen);
  const double centre = side / scale / 2;
  mScatterStyle.drawShape(&p, centre, centre);
  p.end();
  stamp_style_ = mScatterStyle;
  stamp_scale_ = scale;
}

void ZamrelDenseGraph::draw_markers(const std::vector<Column>& columns, double scale) {
  update_marker_stamp(scale);
  const double diameter = mScatterStyle.size() + std::max(1.0, mScatterStyle.pen().widthF());
  const QBrush brush = mScatterStyle.brush();
  const QRgb fill = (brush.style() != Qt::NoBrush ? brush.color() : mScatterStyle.pen().color()).rgba();
  // Where a column's markers stack, their discs are inked as one shape at
  // whole pixels; markers of a column with few samples are stamped each on
  // its own, with their antialiased rims.
  for (const Column& c : columns) {
    if (c.count > kOwnMarkers) ink_->capsule((c.x_first + c.x_last) / 2, diameter, c.y_top, c.y_bottom);
  }
  ink_->fill(fill);
  // The ink may be shared with a line of another colour: its mark is set
  // before stamping.
  if (std::none_of(columns.begin(), columns.end(), [](const Column& c) { return c.count <= kOwnMarkers; })) return;
  ink_->set_mark(stamp_);
  const PixelMap map(mKeyAxis.data(), mValueAxis.data());
  const ZamrelBlockList<double>& keys = samples_->time;
  const ZamrelBlockList<double>& values = samples_->value;
  for (const Column& c : columns) {
    if (c.count > kOwnMarkers) continue;
    for (std::size_t i = static_cast<std::size_t>(c.first); i < static_cast<std::size_t>(c.first + c.count); ++i) {
      ink_->stamp(map.x(keys[i]), map.y(values[i]));
    }
  }
}
