#include "flux/streamline.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "flux/occupancy.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

// A field whose angle is zero everywhere: lines run straight along +x / -x.
FlowField straight_field(FlowRect rect) {
  FlowField f;
  f.rect = rect;
  f.side = 64;
  f.angle_grid.assign(64 * 64, 0.0);
  f.ridge_grid.assign(64 * 64, 0.0);
  f.swirl = 1.0;
  return f;
}

OccupancyGrid empty_grid(const FlowRect& r) {
  return make_occupancy(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

TEST(TraceStreamline, RunsBothWaysUpToTheStepLimit) {
  const FlowRect rect{0.0, 0.0, 2.0, 1.0};
  const FlowField f = straight_field(rect);
  // Width 0.02: t = 0.0055, 127 steps each way (0.7 / 0.0055 = 127.27...).
  const auto line = trace_streamline(f, 1.0, 0.5, 0.02, 0.0022, 0.7, empty_grid(rect));
  ASSERT_TRUE(line);
  ASSERT_EQ(line->size(), 255u);
  EXPECT_EQ((*line)[127], (render::Point{1.0, 0.5}));
  for (std::uint64_t i = 1; i < line->size(); ++i) {
    EXPECT_EQ((*line)[i].y, 0.5);
    EXPECT_NEAR((*line)[i].x - (*line)[i - 1].x, 0.0055, 1e-12);
  }
}

TEST(TraceStreamline, StopsHalfAWidthInsideTheMarginOnEachSide) {
  const FlowRect rect{0.0, 0.0, 0.3, 0.3};
  const FlowField f = straight_field(rect);
  const double width = 0.01, h = 0.005;
  const auto line = trace_streamline(f, 0.2, 0.15, width, 0.0022, 5.0, empty_grid(rect));
  ASSERT_TRUE(line);
  const double t = 0.42 * width;
  EXPECT_GE(line->front().x, h);
  EXPECT_LT(line->front().x - t, h);
  EXPECT_LE(line->back().x, 0.3 - h);
  EXPECT_GT(line->back().x + t, 0.3 - h);
}

TEST(TraceStreamline, DropsLinesShorterThanTheMinimum) {
  // Width 0.004: t = 0.00168, so 16 points (t × n >= 0.026) are needed.
  const double t = 0.00168, h = 0.002;
  for (const auto& [half_steps, expect_line] : {std::pair{7.5, false}, std::pair{8.5, true}}) {
    const double reach = half_steps * t + h;
    const FlowRect rect{0.5 - reach, 0.4, 0.5 + reach, 0.6};
    const auto line =
        trace_streamline(straight_field(rect), 0.5, 0.5, 0.004, 0.0014, 0.45, empty_grid(rect));
    EXPECT_EQ(line.has_value(), expect_line) << half_steps;
    if (line) {
      EXPECT_EQ(line->size(), 17u);
    }
  }
}

TEST(TraceStreamline, SeedInsideAnEarlierLineGivesNothing) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  OccupancyGrid grid = empty_grid(rect);
  register_line(grid, {{0.49, 0.5}, {0.495, 0.5}, {0.5, 0.5}}, 0.004);
  EXPECT_FALSE(trace_streamline(straight_field(rect), 0.5, 0.503, 0.004, 0.0014, 0.45, grid));
}

TEST(TraceStreamline, AConflictStopsOneDirectionOnly) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  OccupancyGrid grid = empty_grid(rect);
  // A vertical line at x = 0.6 blocks the way forward from a seed at x = 0.5.
  Streamline wall;
  for (int i = 0; i <= 40; ++i) wall.push_back({0.6, 0.4 + 0.005 * i});
  register_line(grid, wall, 0.002);
  const auto line = trace_streamline(straight_field(rect), 0.5, 0.5, 0.004, 0.0014, 0.45, grid);
  ASSERT_TRUE(line);
  // The clearance to the wall is max(0.3 × 0.002, 0.0014) + 0.004 = 0.0054.
  EXPECT_LT(line->back().x, 0.6 - 0.0054);
  EXPECT_GT(line->back().x, 0.6 - 0.0054 - 0.00168);
  // Backward the line runs its full 267 steps (0.45 / 0.00168 = 267.8...).
  EXPECT_NEAR(line->front().x, 0.5 - 267 * 0.00168, 1e-9);
}

TEST(TraceStreamline, ASharpTurnStopsTheLine) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  FlowField f = straight_field(rect);
  // The right half of the grid turns the flow by half a turn within one cell.
  for (std::uint64_t row = 0; row < 64; ++row)
    for (std::uint64_t col = 32; col < 64; ++col) f.angle_grid[row * 64 + col] = 0.5;
  const auto line = trace_streamline(f, 0.3, 0.5, 0.01, 0.0022, 0.7, empty_grid(rect));
  ASSERT_TRUE(line);
  EXPECT_LT(line->back().x, 0.5 + 1.0 / 64);
  EXPECT_GT(line->back().x, 0.45);
  EXPECT_LT(line->front().x, 0.3 - 0.1);  // unaffected the other way
}

// One scratch kept across traces whose half-lines grow it past its first size and then shrink:
// every line equals a trace with a fresh scratch, and the seed sits after the backward half.
TEST(TraceStreamline, AReusedScratchGivesTheLinesOfAFreshOne) {
  const FlowRect rect{0.0, 0.0, 2.0, 1.0};
  const FlowField f = straight_field(rect);
  const FlowSampler flow(f);
  const OccupancyGrid grid = empty_grid(rect);
  TraceScratch scratch;
  // Width 0.002: t = 0.0012, up to 583 steps each way; near the ends the margin stops one half.
  // Width 0.02: t = 0.0055, 81 steps each way in 0.45. A size of 0: cut by the margin.
  struct Case {
    double x, width, max_length;
    std::uint64_t size;
  };
  for (const Case& c :
       {Case{1.0, 0.002, 0.7, 1167}, Case{0.05, 0.002, 0.7, 0}, Case{1.95, 0.002, 0.7, 0},
        Case{1.0, 0.02, 0.45, 163}, Case{1.0, 0.002, 0.7, 1167}}) {
    const auto reused =
        trace_streamline(flow, c.x, 0.5, c.width, 0.0022, c.max_length, grid, scratch);
    const auto fresh = trace_streamline(f, c.x, 0.5, c.width, 0.0022, c.max_length, grid);
    ASSERT_TRUE(reused && fresh) << c.x;
    EXPECT_EQ(*reused, *fresh) << c.x;
    if (c.size) {
      EXPECT_EQ(reused->size(), c.size) << c.x;
    } else {
      EXPECT_LT(reused->size(), 1167u) << c.x;
    }
    EXPECT_EQ(scratch.forward_count + scratch.backward_count + 1, reused->size()) << c.x;
    EXPECT_EQ((*reused)[scratch.backward_count], (render::Point{c.x, 0.5})) << c.x;
  }
  EXPECT_GE(scratch.forward.size(), 583u);
}

TEST(TraceStreamline, NeverEmitsNaNPoints) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  FlowField f = straight_field(rect);
  f.phase = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(trace_streamline(f, 0.5, 0.5, 0.004, 0.0014, 0.45, empty_grid(rect)));
}

TEST(Occupancy, RegistersEvenPointsAndTheLast) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  for (const auto& [n, expected] : {std::pair{5u, 3u}, std::pair{4u, 3u}, std::pair{1u, 1u}}) {
    OccupancyGrid grid = empty_grid(rect);
    Streamline line;
    for (unsigned i = 0; i < n; ++i) line.push_back({0.1 + 0.03 * i, 0.2});
    register_line(grid, line, 0.003);
    std::uint64_t stored = 0;
    for (const auto& b : grid.buckets) stored += b.size();
    EXPECT_EQ(stored, expected) << n;
  }
  OccupancyGrid grid = empty_grid(rect);
  register_line(grid, {{-0.5, 0.2}, {0.5, 0.5}, {2.0, 0.2}}, 0.003);
  std::uint64_t stored = 0;
  for (const auto& b : grid.buckets) stored += b.size();
  EXPECT_EQ(stored, 0u);  // index 1 is skipped, the two ends lie outside
  EXPECT_EQ(grid.columns, 43u);
  EXPECT_EQ(grid.rows, 43u);
}

TEST(Occupancy, APointGoesToTheBucketItsFloorsName) {
  // An origin off zero, so that the bucket coordinates round: points on bucket borders, a hair
  // either side, just outside the grid on each side, and far, infinite or not a number.
  const FlowRect rect{0.013, 0.017, 1.0, 1.0};
  const double cell = OCCUPANCY_CELL;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double offsets[] = {0.0,       -0.0,
                            1e-17,     -1e-17,
                            cell,      -cell * 0.5,
                            5 * cell,  5 * cell - 1e-16,
                            42 * cell, 43 * cell - 1e-12,
                            43 * cell, 1e300,
                            -1e300,    inf,
                            -inf,      nan};
  for (const double dx : offsets) {
    for (const double dy : offsets) {
      OccupancyGrid grid = empty_grid(rect);
      const double x = rect.x0 + dx, y = rect.y0 + dy;
      register_line(grid, {{x, y}}, 0.003);
      const std::int64_t col = fmath::sat_i64(fmath::floor((x - grid.ox) / cell));
      const std::int64_t row = fmath::sat_i64(fmath::floor((y - grid.oy) / cell));
      const auto columns = static_cast<std::int64_t>(grid.columns);
      const auto rows = static_cast<std::int64_t>(grid.rows);
      const bool inside = col >= 0 && col < columns && row >= 0 && row < rows;
      for (std::uint64_t b = 0; b < grid.buckets.size(); ++b) {
        const bool here = inside && b == static_cast<std::uint64_t>(row * columns + col);
        EXPECT_EQ(grid.buckets[b].size(), here ? 1u : 0u) << dx << ", " << dy << " bucket " << b;
      }
    }
  }
}

TEST(Occupancy, ClearanceNeedsTheGapOrAThirdOfTheThinnerWidth) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  OccupancyGrid grid = empty_grid(rect);
  register_line(grid, {{0.5, 0.5}}, 0.002);
  // Query width 0.002 (h 0.001), gap 0.0022: need = 0.0022 + 0.003 = 0.0052.
  EXPECT_FALSE(has_clearance(grid, 0.5 + 0.0051, 0.5, 0.002, 0.0022));
  EXPECT_TRUE(has_clearance(grid, 0.5 + 0.0053, 0.5, 0.002, 0.0022));
  // Width 0.02 (h 0.01), no gap: need = 0.3 × 0.002 + 0.012 = 0.0126.
  EXPECT_FALSE(has_clearance(grid, 0.5, 0.5 - 0.0125, 0.02, 0.0));
  EXPECT_TRUE(has_clearance(grid, 0.5, 0.5 - 0.0127, 0.02, 0.0));
  // Far outside the grid there is nothing to scan.
  EXPECT_TRUE(has_clearance(grid, -1e300, 1e300, 0.02, 0.0));
}

// The clearance test read the plain way: every point of every bucket in the window.
bool clear_by_scanning_all(const OccupancyGrid& grid, double qx, double qy, double width,
                           double gap) {
  const double h = 0.5 * width;
  const BucketWindow w = clearance_window(grid, qx, qy, width, gap);
  for (std::int64_t row = w.row_begin; row <= w.row_end; ++row) {
    for (std::int64_t col = w.column_begin; col <= w.column_end; ++col) {
      for (const OccupiedPoint& p : grid.buckets[static_cast<std::uint64_t>(row) * grid.columns +
                                                 static_cast<std::uint64_t>(col)]) {
        const double ph = p.half_width;
        const double need = fmath::max(0.3 * fmath::min(ph, h), gap) + (h + ph);
        const double dx = qx - static_cast<double>(p.x), dy = qy - static_cast<double>(p.y);
        if (need * need > dx * dx + dy * dy) return false;
      }
    }
  }
  return true;
}

TEST(Occupancy, SkippingDistantBucketsChangesNoAnswer) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  OccupancyGrid grid = empty_grid(rect);
  seeds::ArtRng rng = seeds::ArtRng::from_seed(5);
  for (int l = 0; l < 300; ++l) {
    Streamline line;
    double x = rng.next_f64(), y = rng.next_f64();
    const double a = rng.range(0.0, fmath::TAU);
    for (int i = 0; i < 20; ++i)
      line.push_back({x += 0.004 * fmath::cos(a), y += 0.004 * fmath::sin(a)});
    register_line(grid, line, rng.range(0.0005, 0.015));
  }
  int blocked = 0;
  for (int i = 0; i < 100000; ++i) {
    const double x = rng.range(-0.05, 1.05), y = rng.range(-0.05, 1.05);
    const double width = rng.range(0.0, 0.03), gap = rng.range(0.0, 0.003);
    const bool expected = clear_by_scanning_all(grid, x, y, width, gap);
    ASSERT_EQ(has_clearance(grid, x, y, width, gap), expected) << x << ", " << y;
    blocked += !expected;
  }
  EXPECT_GT(blocked, 1000);
  EXPECT_LT(blocked, 99000);
}

// A blocking point is seen wherever it lies among its bucket's points: first, last, or between
// clear ones of any count.
TEST(Occupancy, ABlockingPointIsSeenAtEveryPlaceInItsBucket) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  const double qx = 10.5 * OCCUPANCY_CELL, qy = 10.5 * OCCUPANCY_CELL;
  const double width = 0.002, gap = 0.0022;  // need 0.0042 for a point of half-width 0.001
  for (std::uint64_t n = 1; n <= 6; ++n) {
    for (std::uint64_t blocking = 0; blocking <= n; ++blocking) {  // n: none blocks
      OccupancyGrid grid = empty_grid(rect);
      for (std::uint64_t i = 0; i < n; ++i) {
        // All in the query's bucket: clear ones 0.0045 away in x, the blocking one 0.004.
        const double dx = i == blocking ? 0.004 : 0.0045;
        register_line(grid, {{qx + dx, qy + 0.0001 * static_cast<double>(i)}}, 0.001);
      }
      const bool expected = blocking == n;
      EXPECT_EQ(clear_by_scanning_all(grid, qx, qy, width, gap), expected) << n << " " << blocking;
      EXPECT_EQ(has_clearance(grid, qx, qy, width, gap), expected) << n << " " << blocking;
    }
  }
}

// A point just across a bucket border from the query, a hair nearer or farther than its need,
// beside points of other widths: reading only the buckets within reach changes no answer.
TEST(Occupancy, PointsAcrossABucketBorderAtTheirNeedAreSeen) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  struct Case {
    double ph, width, gap;
  };
  const Case cases[] = {{0.001, 0.002, 0.0022},
                        {0.0198, 0.004, 0.0014},
                        {0.004, 0.0396, 0.0},
                        {0.0005, 0.0005, 0.003},
                        {0.012, 0.012, 0.0022}};
  for (const Case& c : cases) {
    for (const double side : {1.0, -1.0}) {
      for (const double hair : {-1e-9, 1e-9}) {
        OccupancyGrid grid = empty_grid(rect);
        const double border = 10 * OCCUPANCY_CELL;
        const double px = border - side * 1e-7;
        register_line(grid, {{px, 0.5}}, c.ph);
        register_line(grid, {{0.2, 0.2}}, 0.0001);  // a thinner point elsewhere
        const double h = 0.5 * c.width;
        const double need = fmath::max(0.3 * fmath::min(c.ph, h), c.gap) + (h + c.ph);
        const double stored_x = static_cast<float>(px);
        const double qx = stored_x + side * (need + hair);
        const bool expected = clear_by_scanning_all(grid, qx, 0.5, c.width, c.gap);
        EXPECT_EQ(expected, hair > 0) << c.ph << " " << side;
        EXPECT_EQ(has_clearance(grid, qx, 0.5, c.width, c.gap), expected)
            << c.ph << " " << side << " " << hair;
      }
    }
  }
}

// The window bounds the scan even where a very wide point would reach past it: such a point two
// buckets beyond the window is not seen, one inside it is.
TEST(Occupancy, APointBeyondTheWindowIsNotSeenHoweverWide) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  const double width = 0.002, gap = 0.0022;  // window: two buckets each way
  for (const auto& [buckets_away, clear] : {std::pair{4, true}, std::pair{2, false}}) {
    OccupancyGrid grid = empty_grid(rect);
    const double qx = 10.5 * OCCUPANCY_CELL;
    register_line(grid, {{qx + buckets_away * OCCUPANCY_CELL, 0.5}}, 0.1);  // need about 0.103
    EXPECT_EQ(clear_by_scanning_all(grid, qx, 0.5, width, gap), clear) << buckets_away;
    EXPECT_EQ(has_clearance(grid, qx, 0.5, width, gap), clear) << buckets_away;
  }
}

// a + b without wrapping: past either end of the 64-bit range it stays at that end.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

// The window as written with saturating floors, ceilings and sums.
BucketWindow reference_window(const OccupancyGrid& grid, double qx, double qy, double width,
                              double gap) {
  const double h = 0.5 * width;
  const std::int64_t o = fmath::sat_i64(fmath::ceil(((0.03 + h) + gap) / grid.cell));
  const std::int64_t cq = fmath::sat_i64(fmath::floor((qx - grid.ox) / grid.cell));
  const std::int64_t rq = fmath::sat_i64(fmath::floor((qy - grid.oy) / grid.cell));
  const auto last_row = static_cast<std::int64_t>(grid.rows) - 1;
  const auto last_column = static_cast<std::int64_t>(grid.columns) - 1;
  const auto lower = [](std::int64_t v) { return v > 0 ? v : 0; };
  const auto upper = [](std::int64_t v, std::int64_t last) { return v < last ? v : last; };
  return {lower(saturating_add(rq, -o)), upper(saturating_add(rq, o), last_row),
          lower(saturating_add(cq, -o)), upper(saturating_add(cq, o), last_column)};
}

bool same_scan(const BucketWindow& a, const BucketWindow& b) {
  const bool a_empty = a.row_begin > a.row_end || a.column_begin > a.column_end;
  const bool b_empty = b.row_begin > b.row_end || b.column_begin > b.column_end;
  if (a_empty || b_empty) return a_empty == b_empty;
  return a.row_begin == b.row_begin && a.row_end == b.row_end && a.column_begin == b.column_begin &&
         a.column_end == b.column_end;
}

TEST(Occupancy, TheWindowFloorsLikeTheSaturatingConversion) {
  const FlowRect rect{0.0, 0.0, 1.0, 1.0};
  const OccupancyGrid grid = empty_grid(rect);
  const double cell = OCCUPANCY_CELL, far = 0x1p40 * OCCUPANCY_CELL;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Bucket borders and a hair either side, both zeros, negative fractions, and values about
  // the conversion's limit and beyond.
  const double qs[] = {0.0,
                       -0.0,
                       1e-300,
                       -1e-300,
                       -0.5 * cell,
                       -cell,
                       3 * cell,
                       3 * cell + 1e-15,
                       3 * cell - 1e-15,
                       0.5,
                       -0.1,
                       far,
                       -far,
                       far * 1.5,
                       -far * 1.5,
                       1e300,
                       -1e300,
                       inf,
                       -inf,
                       nan};
  for (const double qx : qs) {
    for (const double qy : qs) {
      for (const double width : {0.002, 0.03}) {
        EXPECT_TRUE(same_scan(clearance_window(grid, qx, qy, width, 0.0022),
                              reference_window(grid, qx, qy, width, 0.0022)))
            << qx << ", " << qy << " " << width;
        // The scan itself, on an empty grid, finds nothing anywhere.
        EXPECT_TRUE(has_clearance(grid, qx, qy, width, 0.0022));
      }
    }
  }
}

}  // namespace
}  // namespace morvale::art