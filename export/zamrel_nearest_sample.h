#pragma once

#include <vector>

#include "analysis/zamrel_nearest_time.h"

// The export's pairing: for each time, the nearest sample of a history held
// as a vector of times, by the rule of ZamrelNearestTime. The history must
// outlive this object and not change while it is used.
class ZamrelNearestSample : public ZamrelNearestTime<ZamrelTimeVector> {
 public:
  explicit ZamrelNearestSample(const std::vector<double>& times) : ZamrelNearestTime(ZamrelTimeVector(times)) {}
};
