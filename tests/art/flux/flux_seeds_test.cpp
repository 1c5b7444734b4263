/*
 * Tests seed placement for flux strokes. main_seeds puts one jittered seed per cell of pitch
 * 0.0095 × g over the rectangle. Each width comes from the cell's entropy and zero ratio, with
 * occasional bold strokes, and the seeds come sorted by descending order. fine_seeds uses a 0.0058
 * pitch, keeps a share of cells that grows with mean entropy, and sorts by ascending order.
 * cell_at maps points to grid cells and clamps them. sort_widest_first and sort_by_fine_order must
 * give the same permutation as a stable sort with the same comparison.
 */
#include "flux/flux_seeds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

// All 4096 cells are identical, so every seed sees the same statistics wherever it lands.
CellGrid uniform_grid(double entropy, double zero_ratio) {
  CellGrid g;
  g.side = 64;
  CellStats c;
  c.entropy = entropy;
  c.zero_ratio = zero_ratio;
  g.cells.assign(64 * 64, c);
  return g;
}

// The rectangle is 0.84 wide and 1.0 tall, the sizes the cell counts below are derived from.
const FlowRect RECT{0.08, 0.08, 0.92, 1.08};

TEST(MainSeeds, WidthsFollowTheEntropyWithAnOccasionalBoldStroke) {
  struct Case {
    double entropy, zero_ratio, width;
  };
  // At g = 1: entropy 0 gives 0.0125 + 0.0026; entropy 1 gives 0.0026 + 0.003 × zero_ratio.
  for (const Case& c : {Case{0.0, 0.0, 0.0151}, Case{1.0, 0.0, 0.0026}, Case{1.0, 0.5, 0.0041}}) {
    seeds::ArtRng rng = seeds::ArtRng::from_seed(3);
    const std::vector<FluxSeed> seeds =
        main_seeds(uniform_grid(c.entropy, c.zero_ratio), RECT, 1.0, rng);
    // trunc(0.84 / 0.0095) × trunc(1.0 / 0.0095) grid cells, none dropped.
    ASSERT_EQ(seeds.size(), 88u * 105u);
    std::uint64_t bold = 0;
    for (const FluxSeed& s : seeds) {
      // Bold strokes are 1.9 times the normal width, so a threshold of 1.5 separates the two.
      const bool is_bold = s.width > c.width * 1.5;
      bold += is_bold;
      EXPECT_NEAR(s.width, is_bold ? c.width * 1.9 : c.width, 1e-15);
      // Order is the width scaled by a factor in [0.55, 1.45).
      EXPECT_GE(s.order, s.width * 0.55);
      EXPECT_LT(s.order, s.width * 1.45);
    }
    // About 4.5% of the seeds should be bold, within 1.2 percentage points.
    EXPECT_NEAR(static_cast<double>(bold) / static_cast<double>(seeds.size()), 0.045, 0.012);
    for (std::size_t i = 1; i < seeds.size(); ++i) ASSERT_GE(seeds[i - 1].order, seeds[i].order);
  }
}

TEST(MainSeeds, JitterStaysInsideTheGridCellAndTheRectangle) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(4);
  const double g = 0.75, pitch = 0.0095 * g;
  for (const FluxSeed& s : main_seeds(uniform_grid(0.5, 0.1), RECT, g, rng)) {
    const double fx = (s.x - RECT.x0) / pitch, fy = (s.y - RECT.y0) / pitch;
    // The jitter keeps each seed within 0.15–0.85 of its cell in x; only the lower bound is
    // checked in y.
    EXPECT_GE(fx - fmath::floor(fx), 0.15 - 1e-9);
    EXPECT_LE(fx - fmath::floor(fx), 0.85 + 1e-9);
    EXPECT_GE(fy - fmath::floor(fy), 0.15 - 1e-9);
    EXPECT_LT(s.x, RECT.x1);
    EXPECT_LT(s.y, RECT.y1);
  }
}

TEST(MainSeeds, MostlyZeroAreasKeepOneSeedInTen) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(5);
  // A zero ratio of 1 keeps about a tenth of the 9240 cells.
  const std::vector<FluxSeed> seeds = main_seeds(uniform_grid(0.0, 1.0), RECT, 1.0, rng);
  EXPECT_NEAR(static_cast<double>(seeds.size()) / (88.0 * 105.0), 0.1, 0.02);
  seeds::ArtRng none = seeds::ArtRng::from_seed(5);
  // A rectangle with x1 < x0 and y1 < y0 holds no cells, so no seeds come out.
  EXPECT_TRUE(main_seeds(uniform_grid(0.0, 0.0), FlowRect{0.5, 0.5, 0.4, 0.4}, 1.0, none).empty());
}

TEST(FineSeeds, KeepsMoreCellsTheHigherTheMeanEntropy) {
  // trunc(0.84 / 0.0058) × trunc(1.0 / 0.0058) cells.
  const double cells = 144.0 * 172.0;
  struct Case {
    double mean_entropy, share, tolerance;
  };
  // Mean entropy 0.2 and 0.4545 both keep about 12%, 0.6 keeps about 44%, and 0.86 keeps every
  // cell, with no tolerance.
  for (const Case& c : {Case{0.2, 0.12, 0.01}, Case{0.4545, 0.12, 0.01}, Case{0.6, 0.44, 0.02},
                        Case{0.86, 1.0, 0.0}}) {
    seeds::ArtRng rng = seeds::ArtRng::from_seed(6);
    const std::vector<FineSeed> seeds = fine_seeds(RECT, 1.0, c.mean_entropy, rng);
    EXPECT_NEAR(static_cast<double>(seeds.size()) / cells, c.share, c.tolerance) << c.mean_entropy;
    for (std::size_t i = 1; i < seeds.size(); ++i) ASSERT_LE(seeds[i - 1].order, seeds[i].order);
  }
}

TEST(CellAt, ClampsPointsOutsideToTheEdgeCells) {
  CellGrid g = uniform_grid(0.0, 0.0);
  // Each cell's region is its row-major index, so the returned region identifies the cell.
  for (std::uint64_t i = 0; i < g.cells.size(); ++i) g.cells[i].region = i;
  EXPECT_EQ(cell_at(g, RECT, RECT.x0, RECT.y0).region, 0u);
  EXPECT_EQ(cell_at(g, RECT, -5.0, -5.0).region, 0u);
  EXPECT_EQ(cell_at(g, RECT, RECT.x1, RECT.y1).region, 4095u);
  EXPECT_EQ(cell_at(g, RECT, 0.5, 1e9).region, 63u * 64u + 31u);
  // A NaN x goes to column 0. y = 0.5 gives (0.5 − 0.08) × 64 = 26.88, so row 26.
  EXPECT_EQ(cell_at(g, RECT, std::numeric_limits<double>::quiet_NaN(), 0.5).region, 26u * 64u);
}

// Orders with ties, zeros of both signs, infinities and NaNs, in runs long enough for the sort's
// merges: the seeds come out in the order sorting them whole with the same comparison gives.
std::vector<double> awkward_orders(std::uint64_t n, std::uint64_t salt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double pool[] = {0.5, 0.5, 0.25, 0.0, -0.0, nan, inf, -inf, 1e-300, 0.75, 0.5, 0.125};
  seeds::ArtRng rng = seeds::ArtRng::from_seed(salt);
  std::vector<double> orders;
  // Each order is drawn from the twelve pool values by the generator's output mod 12.
  for (std::uint64_t i = 0; i < n; ++i) orders.push_back(pool[rng.next_u64() % std::size(pool)]);
  return orders;
}

TEST(SeedSorting, GivesThePermutationOfSortingTheSeedsWhole) {
  for (const std::uint64_t n : {0u, 1u, 2u, 7u, 15u, 16u, 100u, 1001u}) {
    for (std::uint64_t salt = 0; salt < 4; ++salt) {
      const std::vector<double> orders = awkward_orders(n, salt);
      std::vector<FluxSeed> main;
      std::vector<FineSeed> fine;
      for (std::uint64_t i = 0; i < n; ++i) {
        const auto id = static_cast<double>(i);
        // x, y and width carry the original index, so the whole permutation is compared, not only
        // the orders.
        main.push_back({id, -id, 2 * id, orders[i]});
        fine.push_back({id, -id, orders[i]});
      }
      std::vector<FluxSeed> main_whole = main;
      std::vector<FineSeed> fine_whole = fine;
      // Main seeds are expected in descending order and fine seeds in ascending order, with equal
      // orders keeping their input order.
      std::stable_sort(main_whole.begin(), main_whole.end(),
                       [](const FluxSeed& a, const FluxSeed& b) { return a.order > b.order; });
      std::stable_sort(fine_whole.begin(), fine_whole.end(),
                       [](const FineSeed& a, const FineSeed& b) { return a.order < b.order; });
      sort_widest_first(main);
      sort_by_fine_order(fine);
      ASSERT_EQ(main.size(), n);
      ASSERT_EQ(fine.size(), n);
      for (std::uint64_t i = 0; i < n; ++i) {
        ASSERT_EQ(main[i].x, main_whole[i].x) << n << " " << salt << " " << i;
        ASSERT_EQ(main[i].y, main_whole[i].y);
        ASSERT_EQ(main[i].width, main_whole[i].width);
        // Orders are compared as bit patterns, so −0.0 and 0.0 are told apart and NaNs still
        // compare equal to themselves.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(main[i].order),
                  std::bit_cast<std::uint64_t>(main_whole[i].order));
        ASSERT_EQ(fine[i].x, fine_whole[i].x) << n << " " << salt << " " << i;
        ASSERT_EQ(fine[i].y, fine_whole[i].y);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(fine[i].order),
                  std::bit_cast<std::uint64_t>(fine_whole[i].order));
      }
    }
  }
}

}  // namespace
}  // namespace morvale::art
