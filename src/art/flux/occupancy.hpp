#pragma once
// Points of the lines already drawn, bucketed on a coarse grid so that the clearance test of a
// new point only looks at its neighbourhood.
#include <cstdint>
#include <vector>

#include "flux/streamline.hpp"

namespace morvale::art {

struct OccupiedPoint {
  float x = 0, y = 0, half_width = 0;  // canvas units
};

inline constexpr double OCCUPANCY_CELL = 0.024;

// The box around a bucket's stored points and their largest half-width, so that a clearance
// test can pass over buckets too far away to matter without reading their points.
struct BucketBounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, half_width = 0;
};

struct OccupancyGrid {
  std::vector<std::vector<OccupiedPoint>> buckets;  // index = row × columns + column
  std::vector<BucketBounds> bounds;                 // one per bucket, valid when it has points
  double cell = OCCUPANCY_CELL;
  double ox = 0, oy = 0;
  std::uint64_t columns = 0, rows = 0;
  double max_half_width = 0;  // the largest stored half-width, as stored
};

// An empty grid over the rectangle (x0, y0) .. (x0 + w, y0 + h), one spare bucket each way.
OccupancyGrid make_occupancy(double x0, double y0, double w, double h);

// The buckets a clearance test at one point scans: rows and columns, inclusive; empty when
// row_begin > row_end or column_begin > column_end.
struct BucketWindow {
  std::int64_t row_begin = 0, row_end = -1, column_begin = 0, column_end = -1;
};
BucketWindow clearance_window(const OccupancyGrid& grid, double qx, double qy, double width,
                              double gap);

// True when (qx, qy), on a stroke of half-width h, keeps its clearance from one stored point.
bool point_clear_of(const OccupiedPoint& p, double qx, double qy, double h, double gap);

// True when (qx, qy) keeps its clearance from every stored point, for a stroke of this width.
bool has_clearance(const OccupancyGrid& grid, double qx, double qy, double width, double gap);

// Stores the even-indexed points and the last one of an accepted line with its half-width.
// `filled`, when given, receives the index of each bucket a point went to (repeats included).
void register_line(OccupancyGrid& grid, const Streamline& line, double half_width,
                   std::vector<std::uint64_t>* filled = nullptr);

}  // namespace morvale::art