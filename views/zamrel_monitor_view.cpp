#include "views/zamrel_monitor_view.h"

#include <qcustomplot.h>

#include <algorithm>

#include "plot/zamrel_plot_surface.h"
#include "samples/zamrel_link_reader.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_texts.h"
#include "views/zamrel_view_boards.h"

namespace {

std::vector<double> break_times(const std::vector<ZamrelGap>& gaps) {
  std::vector<double> times;
  // An open gap has no samples after it, so nothing to keep apart.
  for (const ZamrelGap& gap : gaps) {
    if (gap.found) times.push_back(gap.lost);
  }
  return times;
}

// How opaque a compared run's lines are, of 255: dimmer than the run shown.
constexpr int kComparedAlpha = 110;

void widen(std::optional<ZamrelSpan>& span, double lower, double upper) {
  if (!span) {
    span = ZamrelSpan{lower, upper};
  } else {
    span->lower = std::min(span->lower, lower);
    span->upper = std::max(span->upper, upper);
  }
}

}  // namespace

void ZamrelMonitorView::reset() {
  cursors_.clear();
  feeds_.clear();
  keys_.clear();
  keyed_summaries_.clear();
  viewport_.reset();
}

ZamrelCapacityKeys* ZamrelMonitorView::keys_of(const std::string& uuid) {
  const ZamrelKeyAxis axis = context_.key_axis;
  // The keys of another axis are of no use, and hold a key per sample.
  if (axis == ZamrelKeyAxis::time || (!keys_.empty() && keys_.begin()->second.axis() != axis)) {
    keys_.clear();
    keyed_summaries_.clear();
  }
  const ZamrelBoardFeeds* board = feeds(uuid);
  if (axis == ZamrelKeyAxis::time || !board) return nullptr;
  ZamrelCapacityKeys& keys = keys_.try_emplace(uuid, axis).first->second;
  keys.update(board->voltage.data(), board->current.data(), board->gaps);
  return &keys;
}

const ZamrelCapacityKeys* ZamrelMonitorView::keys(const std::string& uuid) const {
  if (context_.key_axis == ZamrelKeyAxis::time) return nullptr;
  const auto it = keys_.find(uuid);
  return it == keys_.end() || it->second.axis() != context_.key_axis ? nullptr : &it->second;
}

std::optional<std::pair<double, double>> ZamrelMonitorView::times_of_keys(const std::string& uuid, double k0,
                                                                          double k1) const {
  if (k1 < k0) std::swap(k0, k1);
  if (context_.key_axis == ZamrelKeyAxis::time) return std::make_pair(k0, k1);
  const ZamrelCapacityKeys* keys = this->keys(uuid);
  const ZamrelBoardFeeds* board = feeds(uuid);
  if (!keys || !board || board->current.empty()) return std::nullopt;
  // The board's charge is its current's: the current samples keyed inside
  // the stretch give its times.
  const ZamrelBlockList<double>& keyed = keys->current()->time;
  const auto first = std::partition_point(keyed.begin(), keyed.end(), [&](double k) { return k < k0; });
  const auto after = std::partition_point(first, keyed.end(), [&](double k) { return k <= k1; });
  if (first == after) return std::nullopt;
  const ZamrelBlockList<double>& times = board->current.data()->time;
  return std::make_pair(times[first.index()], times[after.index() - 1]);
}

std::optional<double> ZamrelMonitorView::key_of_time(double t) const {
  if (context_.key_axis == ZamrelKeyAxis::time) return t;
  std::vector<std::string> order{context_.boards->table_board()};
  for (const std::string& uuid : context_.boards->drawn_uuids()) order.push_back(uuid);
  for (const std::string& uuid : order) {
    const ZamrelCapacityKeys* board = keys(uuid);
    if (board && !board->current()->time.empty()) return board->key_at(t);
  }
  return std::nullopt;
}

const ZamrelBoardFeeds* ZamrelMonitorView::feeds(const std::string& uuid) const {
  const auto it = feeds_.find(uuid);
  if (it != feeds_.end()) return &it->second;
  for (const ZamrelComparedBoard& board : compared_) {
    if (board.key == uuid) return &board.feeds;
  }
  return nullptr;
}

void ZamrelMonitorView::compare(std::vector<ZamrelBoardCopy> boards, const std::string& label) {
  compared_.clear();
  compared_label_ = label;
  for (ZamrelBoardCopy& copy : boards) {
    ZamrelComparedBoard& board = compared_.emplace_back();
    board.uuid = copy.board.uuid;
    // A key no board's UUID is: the link's UUIDs are a board's visible text.
    board.key = std::string(1, '\x1f') + label + '\x1f' + copy.board.uuid;
    board.feeds.has_voltage = copy.board.voltage_sensor() != nullptr;
    board.feeds.has_current = copy.board.current_sensor() != nullptr;
    board.feeds.gaps = copy.board.gaps;
    board.feeds.breaks = break_times(copy.board.gaps);
    board.feeds.voltage.apply(nullptr, copy.voltage);
    board.feeds.current.apply(nullptr, copy.current);
  }
  show_boards();
}

void ZamrelMonitorView::clear_comparison() {
  if (compared_.empty() && compared_label_.empty()) return;
  compared_.clear();
  compared_label_.clear();
  show_boards();
}

std::string ZamrelMonitorView::compared_caption(const ZamrelComparedBoard& board) const {
  return compared_label_ + ": " + context_.boards->caption(board.uuid);
}

void ZamrelMonitorView::widen_limits(ZamrelMonitorLimits& out, const std::string& key) const {
  const ZamrelBoardFeeds* board = feeds(key);
  if (!board) return;
  bool voltage = !board->voltage.empty(), current = !board->current.empty();
  if (context_.key_axis == ZamrelKeyAxis::time) {
    if (voltage) widen(out.time, board->voltage.first_time(), board->voltage.last_time());
    if (current) widen(out.time, board->current.first_time(), board->current.last_time());
  } else {
    // What the board's lines draw: its samples keyed so far.
    const auto keys = keys_.find(key);
    if (keys == keys_.end()) return;
    const ZamrelBlockList<double>& voltage_keys = keys->second.voltage()->time;
    const ZamrelBlockList<double>& current_keys = keys->second.current()->time;
    voltage = !voltage_keys.empty();
    current = !current_keys.empty();
    if (voltage) widen(out.time, voltage_keys.front(), voltage_keys.back());
    if (current) widen(out.time, current_keys.front(), current_keys.back());
  }
  // Extremes still being read from a summary leave the axis to what is known.
  if (voltage && board->voltage.has_extremes()) widen(out.voltage, board->voltage.min_value(), board->voltage.max_value());
  if (current && board->current.has_extremes()) widen(out.current, board->current.min_value(), board->current.max_value());
}

void ZamrelMonitorView::settle_extremes() {
  const auto settle = [](ZamrelBoardFeeds& board) {
    board.voltage.settle_extremes(nullptr);
    board.current.settle_extremes(&board.voltage);
  };
  for (auto& entry : feeds_) settle(entry.second);
  for (ZamrelComparedBoard& board : compared_) settle(board.feeds);
}

void ZamrelMonitorView::on_summary_made() {
  settle_extremes();
  viewport_.fit(limits());
}

ZamrelMonitorLimits ZamrelMonitorView::limits() const {
  ZamrelMonitorLimits out;
  for (const std::string& uuid : context_.boards->drawn_uuids()) widen_limits(out, uuid);
  for (const ZamrelComparedBoard& compared : compared_) widen_limits(out, compared.key);
  return out;
}

void ZamrelMonitorView::refresh() {
  ZamrelPlotSurface* plot = context_.plot;
  try {
    std::vector<ZamrelBoardCopy> fresh = context_.link->copy_new(cursors_);
    std::vector<std::string> uuids;
    for (const ZamrelBoardCopy& copy : fresh) uuids.push_back(copy.board.uuid);
    // A board seen for the first time gets its lines before its samples
    // are shown on them.
    const std::string table_board = context_.boards->table_board();
    if (context_.boards->note(uuids) && context_.boards_changed) context_.boards_changed(table_board);
    bool changed = false, sensors_changed = false;
    for (ZamrelBoardCopy& copy : fresh) {
      const bool first_pass = feeds_.count(copy.board.uuid) == 0;
      ZamrelBoardFeeds& board = feeds_[copy.board.uuid];
      const bool has_voltage = copy.board.voltage_sensor() != nullptr;
      const bool has_current = copy.board.current_sensor() != nullptr;
      sensors_changed |= first_pass || has_voltage != board.has_voltage || has_current != board.has_current;
      board.has_voltage = has_voltage;
      board.has_current = has_current;
      board.gaps = copy.board.gaps;
      board.breaks = break_times(copy.board.gaps);
      const ZamrelBoardLines* lines = plot->lines_of(copy.board.uuid);
      // Each line takes its own reading, or on a charge or energy axis the
      // reading keyed.
      const bool by_time = context_.key_axis == ZamrelKeyAxis::time;
      changed |= board.voltage.apply(lines && by_time ? lines->voltage.data() : nullptr, copy.voltage);
      changed |= board.current.apply(lines && by_time ? lines->current.data() : nullptr, copy.current);
      if (lines && by_time) {
        if (lines->voltage) lines->voltage->set_breaks(board.breaks);
        if (lines->current) lines->current->set_breaks(board.breaks);
      } else if (lines) {
        show_feeds(copy.board.uuid);
      }
    }
    // The lines of a sensor a board lacks are not listed.
    if (sensors_changed) show_boards();
    update_table();

    // A pass that brought nothing new leaves the graph as it was drawn.
    if (!changed) return;
    settle_extremes();
    viewport_.fit(limits());
  } catch (...) {
    // A failed pass is skipped; the refresh goes on.
  }
}

void ZamrelMonitorView::show_feeds(const std::string& uuid) {
  const ZamrelBoardLines* lines = context_.plot->lines_of(uuid);
  const ZamrelBoardFeeds* board = feeds(uuid);
  if (!lines || !board) return;
  if (const ZamrelCapacityKeys* keys = keys_of(uuid)) {
    KeyedSummaries& made = keyed_summaries_[uuid];
    for (std::shared_ptr<ZamrelSummaryMaker>* maker : {&made.voltage, &made.current}) {
      if (!*maker) *maker = std::make_shared<ZamrelSummaryMaker>(ZamrelSummaryMaker::kInPlace);
    }
    if (lines->voltage && !board->voltage.empty()) lines->voltage->set_samples(keys->voltage(), made.voltage);
    if (lines->current && !board->current.empty()) lines->current->set_samples(keys->current(), made.current);
    if (lines->voltage) lines->voltage->set_breaks(keys->breaks());
    if (lines->current) lines->current->set_breaks(keys->breaks());
    return;
  }
  if (lines->voltage && !board->voltage.empty()) {
    lines->voltage->set_samples(board->voltage.data(), board->voltage.summaries());
  }
  if (lines->current && !board->current.empty()) {
    lines->current->set_samples(board->current.data(), board->current.summaries());
  }
  if (lines->voltage) lines->voltage->set_breaks(board->breaks);
  if (lines->current) lines->current->set_breaks(board->breaks);
}

void ZamrelMonitorView::show_boards() {
  ZamrelPlotSurface* plot = context_.plot;
  if (!plot->ax2) return;
  const ZamrelViewBoards& boards = *context_.boards;
  std::vector<ZamrelLineLook> looks;
  for (const std::string& uuid : boards.drawn_uuids()) {
    const ZamrelBoardInk ink = boards.ink(uuid);
    ZamrelLineLook look{uuid, ZamrelPlotSurface::plot_text("voltage_v"), ZamrelPlotSurface::plot_text("current_ma"),
                        ink.voltage, ink.current};
    // A board seen by no pass yet is taken to have both sensors.
    if (const ZamrelBoardFeeds* board = feeds(uuid)) {
      look.has_voltage = board->has_voltage;
      look.has_current = board->has_current;
    }
    if (boards.several()) {
      // "A1 Voltage (V)": with several boards each entry names its board.
      const std::string caption = boards.caption(uuid);
      look.voltage_name = ZamrelPlotSurface::plot_string(caption + " " + get_text("voltage_v"));
      look.current_name = ZamrelPlotSurface::plot_string(caption + " " + get_text("current_ma"));
    }
    looks.push_back(look);
  }
  if (looks.empty()) {
    // No board drawn: the empty lines the graph starts with.
    const ZamrelBoardInk ink = zamrel_board_ink(0, true);
    looks.push_back({std::string(), ZamrelPlotSurface::plot_text("voltage_v"),
                     ZamrelPlotSurface::plot_text("current_ma"), ink.voltage, ink.current});
  }
  // A compared board takes the colours of the shown board of its UUID, else
  // of the board drawn in its place, and is drawn dimmer than it.
  const std::vector<std::string> drawn_uuids = boards.drawn_uuids();
  for (std::size_t k = 0; k < compared_.size(); ++k) {
    const ZamrelComparedBoard& board = compared_[k];
    ZamrelBoardInk ink;
    if (boards.knows(board.uuid)) {
      ink = boards.ink(board.uuid);
    } else if (k < drawn_uuids.size()) {
      ink = boards.ink(drawn_uuids[k]);
    } else {
      ink = zamrel_board_ink(k, compared_.size() == 1);
    }
    for (QColor* colour : {&ink.voltage, &ink.current}) colour->setAlpha(kComparedAlpha);
    const std::string caption = compared_caption(board);
    ZamrelLineLook look{board.key, ZamrelPlotSurface::plot_string(caption + " " + get_text("voltage_v")),
                        ZamrelPlotSurface::plot_string(caption + " " + get_text("current_ma")), ink.voltage,
                        ink.current};
    look.has_voltage = board.feeds.has_voltage;
    look.has_current = board.feeds.has_current;
    looks.push_back(look);
  }
  plot->set_board_lines(looks, looks.size() > 1);
  for (const ZamrelLineLook& look : looks) show_feeds(look.uuid);
  for (const ZamrelBoardLines& lines : plot->board_lines) {
    for (ZamrelDenseGraph* line : {lines.voltage.data(), lines.current.data()}) {
      if (!line) continue;
      QObject::disconnect(line, &ZamrelDenseGraph::summary_made, context_.receiver, nullptr);
      QObject::connect(line, &ZamrelDenseGraph::summary_made, context_.receiver, [this] { on_summary_made(); });
    }
  }
  // Lines without samples leave the axes, and the frame, as they are.
  settle_extremes();
  const ZamrelMonitorLimits drawn = limits();
  if (drawn.time) viewport_.fit(drawn);
}

void ZamrelMonitorView::update_table() {
  const ZamrelBoardFeeds* board = feeds(context_.boards->table_board());
  if (!board || !board->has_voltage || !board->has_current) return;
  ZamrelTableModel* model = context_.table_model;
  const int r = model->rowCount();
  const int pairs = static_cast<int>(std::min(board->voltage.size(), board->current.size()));
  // Every pair up to the newest: a span over the readings costs the same
  // whatever its length, and the view draws only the rows it shows.
  const int n = pairs - r;
  if (n <= 0) return;
  model->append_samples(board->voltage.data(), board->current.data(), r, n);
  context_.data_table->scrollToBottom();
}
