#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "analysis/zamrel_gaps.h"

// What a board delivered since Start: ∫I dt and ∫V·I dt by the trapezoid
// rule, in the stored units (mA·s and V·mA·s), signed as the current is.
struct ZamrelCounterFigures {
  double charge_mas = 0;
  std::size_t current_samples = 0;  // none: the board gave no current, and has no charge
  // None while the board has given no voltage that a current sample could
  // be paired with (a board without a Voltage sensor never has one).
  std::optional<double> energy_vmas;
  double milliamp_hours() const { return charge_mas / 3600.0; }
  std::optional<double> milliwatt_hours() const {
    if (!energy_vmas) return std::nullopt;
    return *energy_vmas / 3600.0;
  }
};

// One board's charge and energy since Start, kept up to date sample by
// sample, so that a run of any length costs a constant per sample and the
// figures at any moment are those a stretch over everything so far gives:
// each current sample is paired with the voltage sample nearest to it in
// time (among equally near ones the earlier), and consecutive current
// samples are joined by a straight line. Nothing is joined across a gap of
// the board: neither two current samples nor a current and a voltage on
// either side of it. Samples go in in time order over both lines together,
// a voltage before a current of the same time (feed_board() does that).
class ZamrelRunningCounter {
 public:
  void add_voltage(double t, double volts, const std::vector<ZamrelGap>& gaps);
  void add_current(double t, double milliamps, const std::vector<ZamrelGap>& gaps);
  // The figures of every sample so far; a current sample still waiting for
  // a later voltage is paired with the voltage before it, as a stretch
  // ending now pairs it.
  ZamrelCounterFigures figures() const;
  // A new run: nothing counted.
  void reset() { *this = ZamrelRunningCounter(); }

 private:
  struct Reading {
    double t = 0;
    double value = 0;
  };
  struct Waiting {
    Reading current;
    std::optional<Reading> before;  // the first voltage of the last time before it, on its side of any gap
  };
  // The power of a waiting sample once its pairing is known; none without a voltage.
  void settle(const Waiting& w, std::optional<double> power, const std::vector<ZamrelGap>* gaps);
  void add_energy(const Reading& current, std::optional<double> power, const std::vector<ZamrelGap>* gaps,
                  double& energy, std::optional<Reading>& last, bool& any) const;

  double charge_ = 0;
  std::size_t current_samples_ = 0;
  std::optional<Reading> last_current_;
  // The first voltage sample of the latest voltage time.
  std::optional<Reading> last_voltage_;
  std::deque<Waiting> waiting_;
  std::vector<ZamrelGap> gaps_;  // as of the latest sample, for figures()
  // Energy of the current samples already paired, and the last of them with its power.
  double energy_ = 0;
  bool energy_any_ = false;
  std::optional<Reading> last_power_;  // t and V·I of the last paired current sample
};

// Feeds a board's new samples into `counter` and `each` in time order over
// both lines: `voltage` and `current` are lines with size(), time(i) and
// value(i), new from index `v_first` and `i_first`. `each(kind, t, value)`
// is called after each sample went into the counter, with kind 'V' or 'I'.
template <class Voltage, class Current, class Each>
void feed_board(ZamrelRunningCounter& counter, const Voltage& voltage, std::size_t v_first, const Current& current,
                std::size_t i_first, const std::vector<ZamrelGap>& gaps, Each&& each) {
  std::size_t v = v_first, i = i_first;
  const std::size_t nv = voltage.size(), ni = current.size();
  while (v < nv || i < ni) {
    if (v < nv && (i >= ni || voltage.time(v) <= current.time(i))) {
      counter.add_voltage(voltage.time(v), voltage.value(v), gaps);
      each('V', voltage.time(v), voltage.value(v));
      ++v;
    } else {
      counter.add_current(current.time(i), current.value(i), gaps);
      each('I', current.time(i), current.value(i));
      ++i;
    }
  }
}
