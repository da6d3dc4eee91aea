#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/zamrel_recent_list.h"
#include "analysis/zamrel_stretch.h"
#include "sensors/zamrel_block_list.h"
#include "sensors/zamrel_data_history.h"

// The summary of one growing sample history, in units that never change
// once made: samples in groups of kFan, groups in groups of kFan, and so on.
// Each unit keeps the lowest and highest value of its samples, which a
// dense line draws its pixel columns from; from kLeaf samples up each unit
// also keeps the sum of its values and the sum of their squared deviations
// from its mean, merged by the pairwise update, and a current's units their
// share of ∫I dt and ∫V·I dt. Any run of samples is then at most 2 (kFan - 1)
// units of each level and two runs of fewer than kLeaf samples at its ends,
// so the statistics of a stretch cost a few reads a level whatever the
// length of the history.
//
// The integrals are kept per trapezoid: a unit of n samples from sample s
// holds the trapezoids from s to s + n, its next unit's first sample
// included, so that units add up without anything between them. A unit's
// ∫V·I dt pairs each current sample with the nearest voltage sample in time
// (the export's rule); it is made only once the voltage line has a sample
// at or after the unit's last current time, as no later voltage sample can
// then be nearer.
//
// Only the newest samples (keep_fine) keep their groups of kFan: their keys
// and bounds are a copy of what the history holds, kept side by side for a
// live frame's quick search. Older groups are read from the history itself,
// which gives the same keys and the same extremes, so a column drawn over
// old samples is the column drawn over new ones; what is kept of old
// samples is their units of kBlock samples and up, 0.41 B a sample where
// the groups took 3 more. Groups that grow old are let go a block at a time
// as samples come.
//
// A summary follows one history object as it grows; another object, one
// that got shorter or no longer starts at the same time starts it over.
// A summary is used by one thread at a time; it may be made on one and
// handed to another (ZamrelSummaryMaker).
class ZamrelLineSummary {
 public:
  using Line = std::shared_ptr<const DataHistory>;
  static constexpr std::size_t kFan = 8;
  static constexpr std::size_t kBlock = kFan * kFan;
  // Samples of the smallest unit with sums: level 2 of the bounds.
  static constexpr std::size_t kLeaf = kBlock * kFan;
  // The newest samples whose groups are kept by default: about two days of
  // a board at 25 Hz, 12 MB a line.
  static constexpr std::size_t kFineSamples = std::size_t{1} << 22;
  struct Bounds {
    double min, max;
  };
  struct Moments {
    double sum;      // of the values
    double squares;  // of their deviations from their mean
  };

  // Brings the summary up to `line` (null or empty: nothing).
  void update(const Line& line);
  // The same for a current line, with its integrals, the energy paired with
  // `voltage` (null or empty: no energy yet).
  void update(const Line& current, const Line& voltage);
  // The same up to the first `samples` samples of the line only (at most
  // its size), as if the line held no more: a long line summarised a step
  // at a time ends as one summarised at once.
  void update_to(const Line& line, std::size_t samples);
  void update_to(const Line& current, const Line& voltage, std::size_t samples);
  // From now on the summary follows `line` (and pairs with `voltage`) in
  // place of the copies it was made of: a history's copy shares its
  // blocks, so its samples are the first of the history's own.
  void follow(const Line& line, const Line& voltage);
  void clear();
  // How many samples of the line are summarised.
  std::size_t samples() const { return samples_; }
  // The same units, to the bit, and the same line and voltage followed.
  bool operator==(const ZamrelLineSummary& other) const;
  bool operator!=(const ZamrelLineSummary& other) const { return !(*this == other); }
  // How many of the newest samples keep their groups; takes effect at the
  // next update (a summary that kept fewer does not get them back).
  void keep_fine(std::size_t samples) { fine_samples_ = samples; }

  // True when the summary follows `line`: its units, as far as they go, are
  // those of its samples.
  bool summarises(const Line& line) const;
  // True when it keeps a current's integrals and its energies are paired
  // with `voltage` as it now stands.
  bool pairs_with(const Line& voltage) const;
  bool integrates() const { return integrates_; }

  // The groups of kFan samples summarised, and the first key of group g
  // (g below groups()) of `line`, the line summarised: kept for the newest
  // groups, read from the line for the others.
  std::size_t groups() const { return fine_keys_.size(); }
  double group_key(const DataHistory& line, std::size_t g) const {
    return fine_keys_.holds(g) ? fine_keys_[g] : line.time[g * kFan];
  }
  // Asks for the memory of group g's key ahead of use.
  void prefetch_group(const DataHistory& line, std::size_t g) const {
    if (fine_keys_.holds(g)) {
      __builtin_prefetch(&fine_keys_[g]);
    } else if (g < groups()) {
      __builtin_prefetch(&line.time[g * kFan]);
    }
  }
  // The groups whose keys and bounds are kept: first_fine_group() .. groups() - 1.
  std::size_t first_fine_group() const { return fine_keys_.first_kept(); }
  // The first key of every group of kBlock samples.
  const ZamrelBlockList<double>& block_keys() const { return block_keys_; }
  // The lowest and highest value of samples first .. last (both included)
  // of the line summarised.
  void extent(const DataHistory& line, std::size_t first, std::size_t last, double& lo, double& hi) const;

  // What summarize_stretch gives for a range of the line summarised, within
  // rounding: read from the units, the ends walked. Where the sums of the
  // units overflow, the walk itself answers.
  std::optional<ZamrelLineStats> stats(const DataHistory& line, ZamrelSampleRange range) const;
  // The same for a current's integrals, the energy paired with the whole of
  // `voltage`, which the summary must pair with (pairs_with).
  ZamrelCurrentIntegrals integrals(const DataHistory& current, ZamrelSampleRange range, const DataHistory& voltage) const;

 private:
  void grow_bounds(const DataHistory& line, std::size_t samples);
  // Takes the extremes of groups first .. last - 1 of `line`.
  template <class Take, class TakeUnit>
  void take_groups(const DataHistory& line, std::size_t first, std::size_t last, Take& take, TakeUnit& take_unit) const;
  void grow_moments(const DataHistory& line, std::size_t samples);
  void grow_charges(const DataHistory& line, std::size_t samples);
  void grow_energies(const DataHistory& current, std::size_t samples, const DataHistory& voltage);
  // ∫I dt over trapezoids first .. last - 1 (trapezoid k runs from sample k to k + 1).
  double charge(const DataHistory& current, std::size_t first, std::size_t last) const;
  double energy(const DataHistory& current, std::size_t first, std::size_t last, const DataHistory& voltage) const;

  std::weak_ptr<const DataHistory> line_;
  std::size_t samples_ = 0;  // the line's size at the last update
  double first_time_ = 0;
  std::size_t fine_samples_ = kFineSamples;
  // The newest groups' first keys and bounds; both hold the same groups.
  ZamrelRecentList<double> fine_keys_;
  ZamrelRecentList<Bounds> fine_bounds_;
  ZamrelBlockList<double> block_keys_;  // close together for a search
  // Level k: units of kFan^(k + 2) samples (kBlock, then kLeaf, ...).
  std::vector<ZamrelBlockList<Bounds>> bounds_;
  // Level k: units of kLeaf · kFan^k samples, or as many trapezoids.
  std::vector<ZamrelBlockList<Moments>> moments_;
  bool integrates_ = false;
  std::vector<ZamrelBlockList<double>> charges_;
  std::vector<ZamrelBlockList<double>> energies_;
  // The voltage line the energies were paired with, as it was then.
  std::weak_ptr<const DataHistory> voltage_;
  std::size_t voltage_samples_ = 0;
  double voltage_first_time_ = 0;
};
