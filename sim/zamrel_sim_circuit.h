#pragma once

#include <chrono>

// What the simulated boards can be wired to: a source with an internal
// resistance feeding a load whose resistance swings slowly between two
// values. Every board wired to one circuit reads the same voltage and current
// at the same moment, and the voltage falls along a straight line as the
// current rises: V = emf - internal * I. Immutable, so any thread may read it.
struct ZamrelSimCircuitOptions {
  double emf_v = 5.0;
  double internal_ohm = 4.7;
  double load_min_ohm = 8.0;
  double load_max_ohm = 60.0;
  double period_s = 60.0;  // one full swing of the load
};

class ZamrelSimCircuit {
 public:
  struct Reading {
    double volts;      // across the load
    double milliamps;  // through it
  };

  explicit ZamrelSimCircuit(ZamrelSimCircuitOptions options = {});

  // `seconds` after the circuit was made.
  Reading at(double seconds) const;
  Reading now() const;
  double load_ohm(double seconds) const;
  const ZamrelSimCircuitOptions& options() const { return options_; }

 private:
  const ZamrelSimCircuitOptions options_;
  const std::chrono::steady_clock::time_point start_;
};
