#include "flux/occupancy.hpp"

#include "fmath/fmath.hpp"

namespace morvale::art {

OccupancyGrid make_occupancy(double x0, double y0, double w, double h) {
  OccupancyGrid grid;
  grid.ox = x0;
  grid.oy = y0;
  grid.columns = fmath::sat_u64(fmath::trunc(fmath::ceil(w / OCCUPANCY_CELL))) + 1;
  grid.rows = fmath::sat_u64(fmath::trunc(fmath::ceil(h / OCCUPANCY_CELL))) + 1;
  grid.buckets.resize(grid.columns * grid.rows);
  grid.bounds.resize(grid.columns * grid.rows);
  return grid;
}

namespace {

// Keeps the window arithmetic below far from overflow; any value this far out scans nothing.
constexpr std::int64_t LIMIT = std::int64_t{1} << 40;
std::int64_t bounded(std::int64_t v) { return v < -LIMIT ? -LIMIT : (v > LIMIT ? LIMIT : v); }

// sat_i64(floor(v)); beyond ±2^62 and for NaN the saturating way.
inline std::int64_t floor_i64(double v) {
  constexpr double direct = 0x1p62;
  return v > -direct && v < direct ? fmath::floor_i64_in_range(v) : fmath::sat_i64(fmath::floor(v));
}

// bounded(sat_i64(floor(v))); inside the limit bounded changes nothing.
inline std::int64_t bounded_floor(double v) {
  constexpr auto limit = static_cast<double>(LIMIT);
  return v > -limit && v < limit ? fmath::floor_i64_in_range(v)
                                 : bounded(fmath::sat_i64(fmath::floor(v)));
}

}  // namespace

BucketWindow clearance_window(const OccupancyGrid& grid, double qx, double qy, double width,
                              double gap) {
  const double h = 0.5 * width;
  const std::int64_t o = bounded(fmath::sat_i64(fmath::ceil(((0.03 + h) + gap) / grid.cell)));
  const std::int64_t cq = bounded_floor((qx - grid.ox) / grid.cell);
  const std::int64_t rq = bounded_floor((qy - grid.oy) / grid.cell);
  const auto last_row = static_cast<std::int64_t>(grid.rows) - 1;
  const auto last_column = static_cast<std::int64_t>(grid.columns) - 1;
  BucketWindow w;
  w.row_begin = rq - o > 0 ? rq - o : 0;
  w.row_end = rq + o < last_row ? rq + o : last_row;
  w.column_begin = cq - o > 0 ? cq - o : 0;
  w.column_end = cq + o < last_column ? cq + o : last_column;
  return w;
}

namespace {

// min and max of the clearance test as plain comparisons: on its finite operands they equal
// fmath's, and where a NaN could enter the need or the distance the test passes either way.
double lesser(double a, double b) { return b < a ? b : a; }
double greater(double a, double b) { return b > a ? b : a; }

double clearance_need(double ph, double h, double gap) {
  return greater(0.3 * lesser(ph, h), gap) + (h + ph);
}

// The need and the squared distance only grow with the half-width and the offsets, also after
// rounding, so a bucket whose box is as far as its largest need cannot fail the test.
[[gnu::always_inline]] inline bool bucket_out_of_reach(const BucketBounds& b, double qx, double qy,
                                                       double h, double gap) {
  const double dx = greater(greater(b.x0 - qx, qx - b.x1), 0.0);
  const double dy = greater(greater(b.y0 - qy, qy - b.y1), 0.0);
  const double need = clearance_need(b.half_width, h, gap);
  return !(need * need > dx * dx + dy * dy);
}

}  // namespace

bool point_clear_of(const OccupiedPoint& p, double qx, double qy, double h, double gap) {
  const double need = clearance_need(p.half_width, h, gap);
  const double dx = qx - static_cast<double>(p.x);
  const double dy = qy - static_cast<double>(p.y);
  return !(need * need > dx * dx + dy * dy);
}

namespace {

// No stored point is nearer than its need can fail, and the need grows with the point's
// half-width: a bucket wholly farther from the query than the widest stored point's need holds
// nothing that fails. Only the buckets within that reach are read, a few of the window's
// twenty-five. The slack covers the rounding of the stored floats and of the bucket arithmetic
// many times over.
constexpr double REACH_SLACK = 1e-6;
// A reach this much inside the window's own lies within the window whatever the rounding.
constexpr double WINDOW_MARGIN = 1e-9;

// The buckets within reach of (qx, qy).
[[gnu::always_inline]] inline BucketWindow reach_window(const OccupancyGrid& grid, double qx,
                                                        double qy, double reach) {
  const auto cell_of = [&](double v, double origin) {
    return bounded_floor((v - origin) / OCCUPANCY_CELL);
  };
  return {cell_of(qy - reach, grid.oy), cell_of(qy + reach, grid.oy), cell_of(qx - reach, grid.ox),
          cell_of(qx + reach, grid.ox)};
}

[[gnu::always_inline]] inline BucketWindow intersection(BucketWindow a, BucketWindow b) {
  if (a.row_begin < b.row_begin) a.row_begin = b.row_begin;
  if (a.row_end > b.row_end) a.row_end = b.row_end;
  if (a.column_begin < b.column_begin) a.column_begin = b.column_begin;
  if (a.column_end > b.column_end) a.column_end = b.column_end;
  return a;
}

double clearance_reach(const OccupancyGrid& grid, double h, double gap) {
  return clearance_need(grid.max_half_width, h, gap) + REACH_SLACK;
}

// Usually the reach is well inside the window, whose own bounds then need no computing.
bool reach_inside_window(const OccupancyGrid& grid, double reach, double h, double gap) {
  return fmath::is_finite(reach) && grid.cell == OCCUPANCY_CELL &&
         reach <= ((0.03 + h) + gap) - WINDOW_MARGIN;
}

// Whether any point of a bucket fails.
[[gnu::always_inline]] inline bool bucket_blocks(const std::vector<OccupiedPoint>& bucket,
                                                 double qx, double qy, double h, double gap) {
  for (const OccupiedPoint& p : bucket) {
    if (!point_clear_of(p, qx, qy, h, gap)) return true;
  }
  return false;
}

[[gnu::always_inline]] inline bool window_clear(const OccupancyGrid& grid, BucketWindow w,
                                                double qx, double qy, double h, double gap) {
  const auto columns = static_cast<std::int64_t>(grid.columns);
  for (std::int64_t row = w.row_begin; row <= w.row_end; ++row) {
    for (std::int64_t col = w.column_begin; col <= w.column_end; ++col) {
      const auto index = static_cast<std::uint64_t>(row * columns + col);
      const std::vector<OccupiedPoint>& bucket = grid.buckets[index];
      if (bucket.empty() || bucket_out_of_reach(grid.bounds[index], qx, qy, h, gap)) continue;
      if (bucket_blocks(bucket, qx, qy, h, gap)) return false;
    }
  }
  return true;
}

// The test where the window's own bounds are needed. Kept out of line: the window it returns
// through memory would otherwise give every test a stack frame the sanitizers track.
[[gnu::noinline]] bool clear_within_window(const OccupancyGrid& grid, double qx, double qy,
                                           double width, double gap) {
  const double h = 0.5 * width;
  const double reach = clearance_reach(grid, h, gap);
  const BucketWindow w = clearance_window(grid, qx, qy, width, gap);
  if (!fmath::is_finite(reach)) return window_clear(grid, w, qx, qy, h, gap);
  return window_clear(grid, intersection(reach_window(grid, qx, qy, reach), w), qx, qy, h, gap);
}

}  // namespace

bool has_clearance(const OccupancyGrid& grid, double qx, double qy, double width, double gap) {
  const double h = 0.5 * width;
  const double reach = clearance_reach(grid, h, gap);
  if (!reach_inside_window(grid, reach, h, gap))
    return clear_within_window(grid, qx, qy, width, gap);
  const BucketWindow whole{0, static_cast<std::int64_t>(grid.rows) - 1, 0,
                           static_cast<std::int64_t>(grid.columns) - 1};
  return window_clear(grid, intersection(reach_window(grid, qx, qy, reach), whole), qx, qy, h, gap);
}

constexpr std::size_t BUCKET_START_CAPACITY = 16;

void register_line(OccupancyGrid& grid, const Streamline& line, double half_width,
                   std::vector<std::uint64_t>* filled) {
  const std::uint64_t n = line.size();
  const auto columns = static_cast<std::int64_t>(grid.columns);
  const auto rows = static_cast<std::int64_t>(grid.rows);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i % 2 == 1 && i + 1 != n) continue;
    const render::Point& p = line[i];
    const std::int64_t col = floor_i64((p.x - grid.ox) / OCCUPANCY_CELL);
    const std::int64_t row = floor_i64((p.y - grid.oy) / OCCUPANCY_CELL);
    if (col < 0 || col >= columns || row < 0 || row >= rows) continue;
    const auto index = static_cast<std::uint64_t>(row * columns + col);
    const auto fx = static_cast<float>(p.x), fy = static_cast<float>(p.y);
    const auto fh = static_cast<float>(half_width);
    const double sx = fx, sy = fy, sh = fh;
    // Field by field here and below: the sanitizer builds copy a whole struct through a checked
    // memcpy call. Each bound depends only on its own old value.
    BucketBounds& b = grid.bounds[index];
    if (grid.buckets[index].empty()) {
      b.x0 = sx;
      b.y0 = sy;
      b.x1 = sx;
      b.y1 = sy;
      b.half_width = sh;
    } else {
      b.x0 = fmath::min(b.x0, sx);
      b.y0 = fmath::min(b.y0, sy);
      b.x1 = fmath::max(b.x1, sx);
      b.y1 = fmath::max(b.y1, sy);
      b.half_width = fmath::max(b.half_width, sh);
    }
    std::vector<OccupiedPoint>& bucket = grid.buckets[index];
    // Room for the few lines that usually pass a bucket, so that it is not regrown point by
    // point: growing from one point cost five of every six allocations of a Flux painting.
    if (bucket.capacity() == 0) bucket.reserve(BUCKET_START_CAPACITY);
    OccupiedPoint& stored = bucket.emplace_back();
    stored.x = fx;
    stored.y = fy;
    stored.half_width = fh;
    grid.max_half_width = greater(grid.max_half_width, sh);
    if (filled) filled->push_back(index);
  }
}

}  // namespace morvale::art