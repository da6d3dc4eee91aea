/*
 * Works out voltage and current from the time since construction alone, so boards sharing a
 * circuit need no common state beyond its start time.
 */
#include "sim/zamrel_sim_circuit.h"

#include <cmath>

ZamrelSimCircuit::ZamrelSimCircuit(ZamrelSimCircuitOptions options)
    : options_(options), start_(std::chrono::steady_clock::now()) {}

double ZamrelSimCircuit::load_ohm(double seconds) const {
  const double mid = 0.5 * (options_.load_max_ohm + options_.load_min_ohm);
  const double swing = 0.5 * (options_.load_max_ohm - options_.load_min_ohm);
  const double phase = 2.0 * M_PI * seconds / options_.period_s;
  return mid + swing * std::sin(phase);
}

ZamrelSimCircuit::Reading ZamrelSimCircuit::at(double seconds) const {
  const double amps = options_.emf_v / (options_.internal_ohm + load_ohm(seconds));
  // With the defaults at 0 s the load is 34 ohm: 5 / 38.7 gives about 129 mA and 4.39 V.
  return {options_.emf_v - options_.internal_ohm * amps, amps * 1000.0};
}

ZamrelSimCircuit::Reading ZamrelSimCircuit::now() const {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  return at(elapsed.count());
}
