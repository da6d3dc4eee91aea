#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/zamrel_gaps.h"
#include "analysis/zamrel_key_axis.h"
#include "sensors/zamrel_data_history.h"

// One board's samples keyed by what the board has delivered instead of by
// time: its voltage and current histories as two histories whose `time`
// lists hold, for each sample, the charge ∫|I| dt in mAh or the energy
// ∫|V·I| dt in mWh from the board's first current sample to that sample,
// and whose `value` lists are the board's own (shared, not copied). The
// keys never decrease, so whatever reads a history by its times (the dense
// line, its summary, the click index) reads these the same way.
//
// The integrals are the trapezoids between the board's current samples, in
// volts and milliamperes as the histories hold them, each current sample's
// power with the voltage sample nearest to it in time (the stretch's
// pairing); no trapezoid spans a gap. A voltage sample between two current
// samples takes the key between theirs in proportion to its time (on the
// side of a gap it lies on), one before the first current sample the key 0.
// After a gap the keys go on from one step above the key before it, so that
// the break (see breaks()) lies strictly between the two sides.
//
// A sample's key is made once nothing still to come can change it: a
// voltage sample once a current sample at or after it is in, a current
// sample on the energy axis once a voltage sample at or after it is. Until
// then the keyed history holds fewer keys than values; everything reads it
// by its keys (time.size()). An update costs what arrived since the last;
// other history objects, or ones that got shorter, start the keys over.
// Everything runs on one thread.
class ZamrelCapacityKeys {
 public:
  using History = std::shared_ptr<const DataHistory>;

  // `axis` is charge or energy.
  explicit ZamrelCapacityKeys(ZamrelKeyAxis axis) : axis_(axis) {}

  // Brings the keys up to the board's histories (either may be null) and
  // its gaps as they now stand.
  void update(const History& voltage, const History& current, const std::vector<ZamrelGap>& gaps);

  ZamrelKeyAxis axis() const { return axis_; }
  // The keyed histories; the same objects as long as the board's grow.
  History voltage() const { return voltage_keyed_; }
  History current() const { return current_keyed_; }
  // The key of each gap that samples followed: every key of a sample
  // before the gap is at or below it, every key after it above.
  const std::vector<double>& breaks() const { return breaks_; }
  // The key at run time `t`, as a voltage sample at `t` would have it; none
  // before it is known.
  std::optional<double> key_at(double t) const;

 private:
  void restart();
  // The voltage sample nearest to current time `t`; none while no voltage
  // sample at or after `t` is in.
  std::optional<std::size_t> nearest_voltage(double t);
  // The rate of current sample j (mA or mW); none while it waits for a voltage.
  std::optional<double> rate(std::size_t j);
  void key_current_samples();
  void key_voltage_samples();
  // The key at `t`, from current sample j (its time at or before `t`) on;
  // none while no current sample at or after `t` is keyed.
  std::optional<double> key_between(std::size_t j, double t) const;
  // The gap between current samples j and j + 1, if one is.
  const ZamrelGap* gap_after(std::size_t j) const;

  ZamrelKeyAxis axis_;
  History voltage_, current_;
  std::vector<ZamrelGap> gaps_;
  std::shared_ptr<DataHistory> voltage_keyed_ = std::make_shared<DataHistory>();
  std::shared_ptr<DataHistory> current_keyed_ = std::make_shared<DataHistory>();
  std::vector<double> breaks_;
  double last_rate_ = 0;             // of the last current sample keyed
  std::size_t near_ = 0;             // first voltage sample at or after the last current time paired
  std::size_t voltage_current_ = 0;  // last current sample at or before the next voltage sample to key
};
