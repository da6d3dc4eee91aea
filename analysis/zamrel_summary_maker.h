#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/zamrel_line_summary.h"
#include "analysis/zamrel_point_index.h"
#include "sensors/zamrel_data_history.h"

// A line's drawing summary and click index, kept up with its history. A few
// new samples are summarised where update is called; many more (a long
// history shown on a new line, or a line back after a while away) on a
// thread of the maker's own, over a copy of the history that shares its
// blocks, a step at a time, while neither reads as ready. The first update
// after that thread ends takes what it made, and summarises what came
// since in place. What the thread makes equals what one update would have.
//
// The maker is used by one thread (the window's); its build thread reads
// only its copies of the histories, which nobody writes, and writes only
// what it makes, which the user's thread reads after the thread ended.
class ZamrelSummaryMaker {
 public:
  using Line = ZamrelLineSummary::Line;
  static constexpr std::size_t kEverything = std::numeric_limits<std::size_t>::max();
  // New samples summarised in place by the window: a few milliseconds' work.
  static constexpr std::size_t kInPlace = std::size_t{1} << 18;
  // Samples a build takes between two looks at whether it is to stop.
  static constexpr std::size_t kStep = std::size_t{1} << 21;

  // Up to `in_place` new samples are summarised in place; more by a build.
  // The default makes everything in place.
  explicit ZamrelSummaryMaker(std::size_t in_place = kEverything);
  // A build under way is stopped at its next step and waited for.
  ~ZamrelSummaryMaker();
  ZamrelSummaryMaker(const ZamrelSummaryMaker&) = delete;
  ZamrelSummaryMaker& operator=(const ZamrelSummaryMaker&) = delete;

  // ZamrelLineSummary::keep_fine and ZamrelPointIndex::keep_leaves, from
  // the next update or build on.
  void keep_fine(std::size_t samples) { fine_samples_ = samples; }
  void keep_leaves(std::size_t points) { leaf_points_ = points; }
  // Samples a build takes between two looks at whether it is to stop (kStep).
  void build_in_steps_of(std::size_t samples) { step_ = std::max<std::size_t>(samples, 1); }
  // Called on the build's thread when a build has ended, for the user's
  // thread to be woken and call update. Calls under way end before it
  // returns, so that its user can go.
  void on_built(std::function<void()> call);

  // Brings the summary and the index up to `line`, for a current with the
  // integrals paired with `voltage`: true when both stand for it now, false
  // while a build runs for it.
  bool update(const Line& line);
  bool update(const Line& current, const Line& voltage);
  bool building() const { return build_ != nullptr; }
  // True when the summary stands for `line` as far as it goes, a build for
  // it that has ended taken (its integrals left as they were paired).
  bool made(const Line& line);
  // Valid while nothing is building: what the last update left.
  const ZamrelLineSummary& summary() const { return summary_; }
  const ZamrelPointIndex& index() const { return index_; }

 private:
  struct Notice {
    std::mutex mutex;
    std::function<void()> call;
  };
  struct Build {
    std::shared_ptr<const DataHistory> line, voltage;  // the copies read
    std::weak_ptr<const DataHistory> line_source, voltage_source;
    bool current = false;
    std::size_t fine_samples = 0;
    std::size_t leaf_points = 0;
    std::size_t step = kStep;
    ZamrelLineSummary summary;
    ZamrelPointIndex index;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::shared_ptr<Notice> notice;
    std::thread thread;
  };
  bool bring_up(const Line& line, const Line& voltage, bool current);
  void start(const Line& line, const Line& voltage, bool current);
  // Takes a build that has ended; false while it runs.
  bool take_build(const Line& line, const Line& voltage);
  void stop_build();
  static void run(Build& build);

  std::size_t in_place_;
  std::size_t step_ = kStep;
  std::size_t fine_samples_ = ZamrelLineSummary::kFineSamples;
  std::size_t leaf_points_ = ZamrelPointIndex::kLeafPoints;
  ZamrelLineSummary summary_;
  ZamrelPointIndex index_;
  std::shared_ptr<Notice> notice_ = std::make_shared<Notice>();
  std::unique_ptr<Build> build_;
};
