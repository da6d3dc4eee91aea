#include "analysis/zamrel_summary_maker.h"

#include <algorithm>
#include <utility>

namespace {

std::size_t size_of(const ZamrelSummaryMaker::Line& line) { return line ? line->time.size() : 0; }

}  // namespace

ZamrelSummaryMaker::ZamrelSummaryMaker(std::size_t in_place) : in_place_(in_place) {}

ZamrelSummaryMaker::~ZamrelSummaryMaker() { stop_build(); }

void ZamrelSummaryMaker::on_built(std::function<void()> call) {
  const std::lock_guard<std::mutex> hold(notice_->mutex);
  notice_->call = std::move(call);
}

bool ZamrelSummaryMaker::update(const Line& line) { return bring_up(line, nullptr, false); }

bool ZamrelSummaryMaker::update(const Line& current, const Line& voltage) { return bring_up(current, voltage, true); }

bool ZamrelSummaryMaker::made(const Line& line) {
  if (build_) {
    if (build_->line_source.lock() != line || !take_build(line, build_->voltage_source.lock())) return false;
  }
  return summary_.samples() > 0 && summary_.summarises(line);
}

bool ZamrelSummaryMaker::bring_up(const Line& line, const Line& voltage, bool current) {
  if (build_ && !take_build(line, voltage)) return false;
  if (size_of(line) == 0) {
    summary_.clear();
    index_.clear();
    return true;
  }
  // A summary of other samples, or one whose energies would all be made
  // again for another voltage line, starts over.
  const bool unpaired = current && size_of(voltage) > 0 && !summary_.pairs_with(voltage);
  if (!summary_.summarises(line) || (unpaired && summary_.samples() > in_place_)) {
    summary_.clear();
    index_.clear();
  }
  summary_.keep_fine(fine_samples_);
  index_.keep_leaves(leaf_points_);
  const std::size_t n = line->time.size();
  const std::size_t behind = n - std::min(summary_.samples(), index_.size());
  if (behind > in_place_) {
    start(line, voltage, current);
    return false;
  }
  if (current) {
    summary_.update(line, voltage);
  } else {
    summary_.update(line);
  }
  index_.extend(ZamrelPointSpan::of_blocks(line->time, line->value));
  return true;
}

void ZamrelSummaryMaker::start(const Line& line, const Line& voltage, bool current) {
  auto build = std::make_unique<Build>();
  // The copies share the histories' blocks: their samples are read in
  // place, and what the user's thread appends to its own is not theirs.
  build->line = std::make_shared<const DataHistory>(*line);
  build->line_source = line;
  if (current && voltage) {
    build->voltage = std::make_shared<const DataHistory>(*voltage);
    build->voltage_source = voltage;
  }
  build->current = current;
  build->fine_samples = fine_samples_;
  build->leaf_points = leaf_points_;
  build->step = step_;
  // What is made so far goes on from where it stands, over the copies; its
  // energies only where they were paired with this voltage line.
  summary_.follow(build->line, summary_.pairs_with(voltage) ? build->voltage : nullptr);
  build->summary = std::move(summary_);
  build->index = std::move(index_);
  summary_ = ZamrelLineSummary();
  index_ = ZamrelPointIndex();
  build->notice = notice_;
  Build& running = *build;
  build_ = std::move(build);
  build_->thread = std::thread([&running] { run(running); });
}

void ZamrelSummaryMaker::run(Build& build) {
  const std::size_t n = build.line->time.size();
  const auto stopped = [&] { return build.stop.load(std::memory_order_relaxed); };
  // Groups of samples older than the newest fine_samples, and boxes of
  // blocks older than the newest leaf_points, would be let go as soon as
  // made: they are not made. Where that detail begins, the summary and the
  // index hold what one update would have left them.
  const std::size_t coarse_samples = n > build.fine_samples ? n - build.fine_samples : 0;
  std::size_t done = build.summary.samples();
  while (done < n && !stopped()) {
    std::size_t to = std::min(n, done + build.step);
    if (done < coarse_samples) to = std::min(to, coarse_samples);
    build.summary.keep_fine(to <= coarse_samples ? 0 : build.fine_samples);
    if (build.current) {
      build.summary.update_to(build.line, build.voltage, to);
    } else {
      build.summary.update_to(build.line, to);
    }
    done = to;
  }
  build.summary.keep_fine(build.fine_samples);
  // The first box of single blocks that the index keeps for n points, as
  // ZamrelPointIndex::extend works it out.
  constexpr std::size_t kFan = ZamrelPointIndex::kFanout;
  const std::size_t boxes = (n + kFan - 1) / kFan;
  const std::size_t kept = build.leaf_points / kFan + (build.leaf_points % kFan != 0 ? 1 : 0);
  const std::size_t coarse_points = boxes > kFan && boxes > kept ? (boxes - kept) / kFan * kFan * kFan : 0;
  ZamrelPointSpan points = ZamrelPointSpan::of_blocks(build.line->time, build.line->value);
  done = build.index.size();
  while (done < n && !stopped()) {
    std::size_t to = std::min(n, done + build.step);
    if (done < coarse_points) to = std::min(to, coarse_points);
    build.index.keep_leaves(to <= coarse_points ? 0 : build.leaf_points);
    points.size = to;
    build.index.extend(points);
    done = to;
  }
  build.index.keep_leaves(build.leaf_points);
  const std::lock_guard<std::mutex> hold(build.notice->mutex);
  build.done.store(true, std::memory_order_release);
  if (build.notice->call) build.notice->call();
}

bool ZamrelSummaryMaker::take_build(const Line& line, const Line& voltage) {
  const bool same = build_->line_source.lock() == line && (!build_->current || build_->voltage_source.lock() == voltage);
  if (!same) {
    // Made for samples no longer asked for.
    stop_build();
    return true;
  }
  if (!build_->done.load(std::memory_order_acquire)) return false;
  build_->thread.join();
  summary_ = std::move(build_->summary);
  index_ = std::move(build_->index);
  summary_.follow(line, voltage);
  build_.reset();
  return true;
}

void ZamrelSummaryMaker::stop_build() {
  if (!build_) return;
  build_->stop.store(true, std::memory_order_relaxed);
  if (build_->thread.joinable()) build_->thread.join();
  build_.reset();
}
