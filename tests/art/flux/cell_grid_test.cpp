/*
 * Tests the Hilbert-curve cell grid and the grid sampling helpers. hilbert_d2xy maps a curve index
 * to a cell. hilbert_cell_grid spreads analysis window samples along that curve, averages the
 * samples that share a cell and picks each cell's region. blur_grid is a blur that clamps at the
 * borders, reaches about three sigma and leaves constant grids constant. sample_grid interpolates
 * between cell centres and clamps to the edges. grid_sample_at must reproduce, bit for bit, a
 * reference written with fmath's clamp, floor and saturating conversion, across edge, infinite and
 * NaN coordinates, for sides on both sides of GridSide::DIRECT_LAST.
 */
#include "flux/cell_grid.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

analysis::WindowSample sample(float entropy, std::uint16_t region = 0) {
  analysis::WindowSample s;
  s.entropy = entropy;
  s.zero_ratio = 1.0f - entropy;
  s.printable_ratio = 0.25f;
  s.mean_byte = 0.5f;
  s.region = region;
  return s;
}

analysis::Analysis with_samples(std::vector<analysis::WindowSample> samples) {
  analysis::Analysis a;
  a.samples = std::move(samples);
  return a;
}

TEST(HilbertOrder, VisitsTheSmallGridsInTheCurveOrder) {
  const std::vector<GridCell> order1 = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // With side 2 the curve runs (0,0), (0,1), (1,1), (1,0), changing y before x.
  for (std::uint64_t i = 0; i < 4; ++i) EXPECT_EQ(hilbert_d2xy(2, i), order1[i]) << i;
  // On side 4, index 4 begins the second quadrant at (0,2) and the last index, 15, ends at (3,0).
  EXPECT_EQ(hilbert_d2xy(4, 4), (GridCell{0, 2}));
  EXPECT_EQ(hilbert_d2xy(4, 15), (GridCell{3, 0}));
}

TEST(HilbertOrder, IsAPathOfUnitStepsThroughEveryCellOfOrderSix) {
  const std::uint64_t side = 64;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  GridCell previous = hilbert_d2xy(side, 0);
  EXPECT_EQ(previous, (GridCell{0, 0}));
  seen.insert({previous.x, previous.y});
  // Each step must change exactly one coordinate by one. Together with the 4096-cell set, this
  // makes the curve a path with no repeats or gaps.
  for (std::uint64_t i = 1; i < side * side; ++i) {
    const GridCell c = hilbert_d2xy(side, i);
    const std::uint64_t step = (c.x > previous.x ? c.x - previous.x : previous.x - c.x) +
                               (c.y > previous.y ? c.y - previous.y : previous.y - c.y);
    ASSERT_EQ(step, 1u) << i;
    seen.insert({c.x, c.y});
    previous = c;
  }
  EXPECT_EQ(seen.size(), side * side);
  // The curve ends at (side − 1, 0), matching the order-1 case, which ends at (1,0).
  EXPECT_EQ(previous, (GridCell{side - 1, 0}));
}

TEST(HilbertCellGrid, OneSampleFillsEveryCell) {
  // Order 6 gives side 2^6 = 64 and 4096 cells. With one sample, every cell takes its values.
  const CellGrid grid = hilbert_cell_grid(with_samples({sample(0.75f, 3)}), 6);
  ASSERT_EQ(grid.side, 64u);
  ASSERT_EQ(grid.cells.size(), 4096u);
  for (const CellStats& c : grid.cells) {
    // The float values 0.75 and 0.25 convert to double exactly, so exact equality is sound here.
    EXPECT_EQ(c.entropy, 0.75);
    EXPECT_EQ(c.zero_ratio, 0.25);
    EXPECT_EQ(c.printable_ratio, 0.25);
    EXPECT_EQ(c.mean_byte, 0.5);
    EXPECT_EQ(c.region, 3u);
  }
}

TEST(HilbertCellGrid, PlacesSamplesAlongTheCurveAndSharesThemWhenScarce) {
  // Four samples on four cells: Hilbert indices 0..3 land at rows-major 0, 2, 3, 1.
  const CellGrid four = hilbert_cell_grid(
      with_samples({sample(0.125f), sample(0.25f), sample(0.5f), sample(1.0f)}), 1);
  EXPECT_EQ(four.cells[0].entropy, 0.125);
  EXPECT_EQ(four.cells[2].entropy, 0.25);
  EXPECT_EQ(four.cells[3].entropy, 0.5);
  EXPECT_EQ(four.cells[1].entropy, 1.0);
  // Two samples on four cells: indices 0 and 1 share sample 0, indices 2 and 3 sample 1.
  const CellGrid two = hilbert_cell_grid(with_samples({sample(0.125f), sample(0.5f)}), 1);
  EXPECT_EQ(two.cells[0].entropy, 0.125);
  EXPECT_EQ(two.cells[2].entropy, 0.125);
  EXPECT_EQ(two.cells[3].entropy, 0.5);
  EXPECT_EQ(two.cells[1].entropy, 0.5);
}

TEST(HilbertCellGrid, AveragesTheSamplesOfACell) {
  std::vector<analysis::WindowSample> s;
  // Eight samples on four cells put two in each cell, one 0.25 and one 0.75 by alternation, so
  // each mean is exactly 0.5.
  for (int i = 0; i < 8; ++i) s.push_back(sample(i % 2 ? 0.75f : 0.25f));
  const CellGrid grid = hilbert_cell_grid(with_samples(s), 1);
  for (const CellStats& c : grid.cells) EXPECT_EQ(c.entropy, 0.5);
}

TEST(HilbertCellGrid, RegionIsTheMostFrequentLaterFirstAppearanceWinningTies) {
  struct Case {
    std::vector<std::uint16_t> regions;
    std::uint64_t expected;
  };
  // In {3,5} both appear once and 5 first appears later, so 5 wins. In {5,3,3,5} both appear twice
  // and 3 first appears later. In {2,7,7,2,7}, 7 has three. In {4,4,9,1}, 4 has two.
  const std::vector<Case> cases = {
      {{3, 5}, 5}, {{5, 3, 3, 5}, 3}, {{2, 7, 7, 2, 7}, 7}, {{4, 4, 9, 1}, 4}, {{6}, 6}};
  for (const Case& c : cases) {
    std::vector<analysis::WindowSample> s;
    for (std::uint16_t r : c.regions) s.push_back(sample(0.5f, r));
    // Order 0: one cell holding every sample.
    const CellGrid grid = hilbert_cell_grid(with_samples(s), 0);
    ASSERT_EQ(grid.cells.size(), 1u);
    EXPECT_EQ(grid.cells[0].region, c.expected) << c.regions.size();
  }
}

TEST(HilbertCellGrid, NoSamplesGiveEmptyCells) {
  // A default Analysis has no samples. Order 2 still gives 16 cells, each equal to a default
  // CellStats.
  const CellGrid grid = hilbert_cell_grid(analysis::Analysis{}, 2);
  ASSERT_EQ(grid.cells.size(), 16u);
  for (const CellStats& c : grid.cells) EXPECT_EQ(c, CellStats{});
}

TEST(BlurGrid, KeepsAConstantGridConstant) {
  for (double sigma : {1.2, 2.6}) {
    // On side 64, 0.5 must stay exact. On side 8, 0.3 may pick up rounding in the weighted sum,
    // hence the 1e-15 tolerance.
    const ScalarGrid half(64 * 64, 0.5);
    for (double v : blur_grid(half, 64, sigma)) ASSERT_EQ(v, 0.5);
    const ScalarGrid odd(8 * 8, 0.3);
    for (double v : blur_grid(odd, 8, sigma)) ASSERT_NEAR(v, 0.3, 1e-15);
  }
}

TEST(BlurGrid, ClampsAtTheBorderAndReachesThreeSigma) {
  // A ridge of ones down column 0: each row blurs alike, the vertical pass keeps it.
  const std::uint64_t side = 16;
  ScalarGrid ridge(side * side, 0.0);
  for (std::uint64_t y = 0; y < side; ++y) ridge[y * side] = 1.0;
  const ScalarGrid out = blur_grid(ridge, side, 1.2);
  for (std::uint64_t y = 0; y < side; ++y) {
    // Taps -4..0 all read the clamped column 0.
    EXPECT_NEAR(out[y * side + 0], 0.6662451420900901, 1e-14);
    // Sigma 1.2 reaches ceil(3 × 1.2) = 4 taps, so column 4 is the last to get weight and column 5
    // stays zero.
    EXPECT_NEAR(out[y * side + 4], 0.0012853808857911967, 1e-16);
    EXPECT_EQ(out[y * side + 5], 0.0);
  }
  // Sigma 2.6 has eight taps each side.
  const ScalarGrid wide = blur_grid(ridge, side, 2.6);
  // Sigma 2.6 reaches ceil(7.8) = 8 columns, so column 8 of row 0 gets weight and column 9 stays
  // zero.
  EXPECT_GT(wide[8], 0.0);
  EXPECT_EQ(wide[9], 0.0);
}

TEST(BlurGrid, NonPositiveSigmaCopies) {
  ScalarGrid g(16);
  for (std::uint64_t i = 0; i < 16; ++i) g[i] = static_cast<double>(i) * 0.1;
  // Zero or negative sigma returns the grid unchanged, element for element.
  EXPECT_EQ(blur_grid(g, 4, 0.0), g);
  EXPECT_EQ(blur_grid(g, 4, -1.0), g);
}

TEST(SampleGrid, HoldsTheEdgesAndHitsCellCentres) {
  const std::uint64_t side = 4;
  ScalarGrid g(side * side);
  for (std::uint64_t i = 0; i < side * side; ++i) g[i] = static_cast<double>(i);
  // x selects the column and y the row. (1,0) is index 3, (1,1) is 15 and (0,1) is 12.
  EXPECT_EQ(sample_grid(g, side, 0.0, 0.0), 0.0);
  EXPECT_EQ(sample_grid(g, side, 1.0, 0.0), 3.0);
  EXPECT_EQ(sample_grid(g, side, 1.0, 1.0), 15.0);
  EXPECT_EQ(sample_grid(g, side, 0.0, 1.0), 12.0);
  for (std::uint64_t row = 0; row < side; ++row) {
    for (std::uint64_t col = 0; col < side; ++col) {
      // Cell centres lie at (index + 0.5) / side. There the interpolation weight is zero and the
      // cell value comes back exactly.
      const double x = (static_cast<double>(col) + 0.5) / 4.0;
      const double y = (static_cast<double>(row) + 0.5) / 4.0;
      EXPECT_EQ(sample_grid(g, side, x, y), g[row * side + col]);
    }
  }
  // Halfway between the centres of cells (0, 0) and (1, 0), and of (0, 0) and (0, 1).
  EXPECT_EQ(sample_grid(g, side, 0.25, 0.125), 0.5);
  // At y = 0.25 the position is 4 × 0.25 − 0.5 = 0.5, halfway between row 0 (value 0) and row 1
  // (value 4), which gives 2. The x case at 0.25 blends 0 and 1 the same way to give 0.5.
  EXPECT_EQ(sample_grid(g, side, 0.125, 0.25), 2.0);
  // Far outside and not a number: the edge values, never NaN.
  EXPECT_EQ(sample_grid(g, side, -5.0, 9.0), 12.0);
  // x = −5 clamps to column 0 and y = 9 clamps to row 3, giving 12. A NaN x lands on column 0.
  EXPECT_EQ(sample_grid(g, side, std::numeric_limits<double>::quiet_NaN(), 0.0), 0.0);
}

// The cells and weights as written with fmath's min, max and floor and saturating conversions,
// to hold the plain comparisons and truncations of grid_sample_at to them.
GridSample reference_sample(std::uint64_t side, double x, double y) {
  const double last = static_cast<double>(side - 1);
  const double fside = static_cast<double>(side);
  // Converts to cell units centred on cell centres and clamps to [0, last]. For side 4 and x =
  // 0.5, that is 4 × 0.5 − 0.5 = 1.5.
  const double px = fmath::min(last, fmath::max(0.0, fside * x - 0.5));
  const double py = fmath::min(last, fmath::max(0.0, fside * y - 0.5));
  const double fcol = fmath::floor(px), frow = fmath::floor(py);
  const std::uint64_t col = fmath::sat_u64(fcol), row = fmath::sat_u64(frow);
  // The right and lower neighbours clamp to the last index, so the last column and a side-1 grid
  // reuse the same cell.
  const std::uint64_t col1 = col + 1 < side ? col + 1 : side - 1;
  const std::uint64_t row1 = row + 1 < side ? row + 1 : side - 1;
  // Returns four row-major corner indices and the fractional offsets within the cell, which serve
  // as interpolation weights.
  return {row * side + col,   row * side + col1, row1 * side + col,
          row1 * side + col1, px - fcol,         py - frow};
}

// The neighbours of a positive double.
double above(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + 1); }
double below(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - 1); }

void expect_same_sample(const GridSample& got, const GridSample& want) {
  EXPECT_EQ(got.top_left, want.top_left);
  EXPECT_EQ(got.top_right, want.top_right);
  EXPECT_EQ(got.bottom_left, want.bottom_left);
  EXPECT_EQ(got.bottom_right, want.bottom_right);
  // The weights are compared as bit patterns, so a sign difference on zero or a NaN is not hidden
  // by ==.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got.fx), std::bit_cast<std::uint64_t>(want.fx));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got.fy), std::bit_cast<std::uint64_t>(want.fy));
}

TEST(GridSampleAt, MatchesTheClampAndFloorAtEveryEdge) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::uint64_t side : {std::uint64_t{1}, std::uint64_t{4}, std::uint64_t{64},
                                   GridSide::DIRECT_LAST, GridSide::DIRECT_LAST + 2}) {
    const double fside = static_cast<double>(side);
    // Where side × x - 0.5 is zero or the last index, and just either side of those.
    const double at_zero = 0.5 / fside, at_last = (fside - 0.5) / fside;
    const std::vector<double> xs = {0.0,
                                    -0.0,
                                    at_zero,
                                    below(at_zero),
                                    above(at_zero),
                                    at_last,
                                    below(at_last),
                                    above(at_last),
                                    0.37,
                                    1.0,
                                    -3.0,
                                    9.0,
                                    1e300,
                                    -1e300,
                                    inf,
                                    -inf,
                                    nan};
    for (const double x : xs) {
      for (const double y : xs) {
        SCOPED_TRACE(testing::Message() << "side " << side << " at " << x << ", " << y);
        expect_same_sample(grid_sample_at(side, x, y), reference_sample(side, x, y));
        // Repeats the check through the overload that takes a GridSide built by grid_side.
        expect_same_sample(grid_sample_at(grid_side(side), x, y), reference_sample(side, x, y));
      }
    }
  }
}

}  // namespace
}  // namespace morvale::art
