#pragma once

#include "sim/zamrel_sim_circuit.h"
#include "sim/zamrel_sim_load_steps.h"

// What a simulated cell is: its capacity, its internal resistance and the
// stepping load it feeds. A capacity of 0 makes a source that never empties
// and keeps `emf_v` inside, whatever it has delivered.
struct ZamrelSimCellOptions {
  double capacity_mah = 0.0;
  double emf_v = 5.0;
  double internal_ohm = 0.15;
  ZamrelSimLoadSteps load{{{500.0, 1.0}}};
};

// A cell (or a steady source) under a constant-current load. The load runs
// only while the cell is told to run: the schedule's time and the charge
// drawn advance by run_for(). At the terminals V = OCV(charge drawn) - R*I;
// a cell emptied to its capacity gives no more current and rests at the
// curve's last voltage. Not thread-safe: its board guards it.
class ZamrelSimCell {
 public:
  // What the cell has given its load since it was made, integrated exactly
  // along the schedule (not over the readings of a board).
  struct Delivered {
    double mah = 0.0;
    double mwh = 0.0;
    double seconds = 0.0;  // how long the load has run
  };

  explicit ZamrelSimCell(ZamrelSimCellOptions options);

  // The open-circuit voltage of a lithium-ion cell with `fraction` of its
  // capacity drawn: 4.2 V full, falling quickly at first, along a long flat
  // middle, then through the knee to 3.0 V empty; piecewise linear between
  // the points that docs/simulated-cell.md lists. Clamped to 0..1.
  static double open_circuit_volts(double fraction);

  void run_for(double seconds);
  ZamrelSimCircuit::Reading reading() const;
  Delivered delivered() const { return delivered_; }
  bool empty() const;
  const ZamrelSimCellOptions& options() const { return options_; }

 private:
  double open_circuit_now() const;
  double load_milliamps() const;
  // ∫ OCV dq over the charge from `from_mas` to `to_mas` (mA·s), in mW·s.
  double open_circuit_area(double from_mas, double to_mas) const;

  ZamrelSimCellOptions options_;
  double drawn_mas_ = 0.0;
  // Where the schedule stands: kept as a step and the time into it rather
  // than as a total, so a step ends exactly where it should however long the
  // load has run.
  std::size_t step_ = 0;
  double into_step_ = 0.0;
  Delivered delivered_;
};
