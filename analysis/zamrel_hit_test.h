#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/zamrel_axis_map.h"
#include "analysis/zamrel_point_index.h"

// One plotted object that a click may hit: its points and the transforms of
// its own axes. `index`, when given, summarises exactly these points.
struct ZamrelHitCandidate {
  ZamrelPointSpan points;
  ZamrelAxisMap x_map;
  ZamrelAxisMap y_map;
  const ZamrelPointIndex* index = nullptr;
  // The pixels along x where points are shown (the data area of a zoomed
  // graph); a point outside them is not drawn and never hit.
  double x_from = -std::numeric_limits<double>::infinity();
  double x_to = std::numeric_limits<double>::infinity();
};

struct ZamrelHit {
  std::size_t candidate = 0;  // position in the candidate list
  std::size_t index = 0;      // the point's index in its object
  double distance = 0;        // in pixels
};

// The point nearest to the pixel position (px, py) among all candidates, if
// it lies closer than `limit` pixels. Every point is taken in candidate order,
// then index order, and replaces the best so far only when strictly nearer:
// ties go to the earlier candidate, then to the lower index. Points with a
// non-finite pixel distance are never hit.
std::optional<ZamrelHit> nearest_point_scan(const std::vector<ZamrelHitCandidate>& candidates, double px, double py,
                                            double limit);

// The same answer as nearest_point_scan, bit for bit, but a candidate with an
// index skips every box of points whose pixels lie farther than the best
// point so far, so a click costs about the logarithm of the number of points
// instead of the number.
std::optional<ZamrelHit> nearest_point(const std::vector<ZamrelHitCandidate>& candidates, double px, double py,
                                       double limit);
