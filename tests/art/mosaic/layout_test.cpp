/*
 * Checks layout_tiles, which splits a byte range of an analysis into rectangles that fill a given
 * TileRect. Each case builds an analysis with the fixture helpers (regions laid end to end plus
 * window samples) and lays it out. It then compares the tiles either with exact rectangles or,
 * through expect_area_true_cover, with the shared rules: byte order without gaps, each tile tagged
 * with the region of its first byte, inside the rectangle, and areas summing to its area. The
 * cases pin down the cut choices (longer side, central or content cut, minimum width of a small
 * region) and where splitting stops.
 */
#include "mosaic/layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/record.hpp"
#include "analysis/analysis.hpp"
#include "art/mosaic/mosaic_fixture.hpp"

namespace morvale::art {
namespace {

using testing::region_of;
using testing::sample_of;
using testing::tiled_analysis;
using testing::uniform_samples;

double rect_area(const TileRect& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }

// The tiles cover [0, size) in order without gaps, each with the region of its first byte, and
// their rectangles lie inside rect and add up to its area.
void expect_area_true_cover(const analysis::Analysis& a, const std::vector<MosaicTile>& tiles,
                            const TileRect& rect) {
  // Stops the test on an empty result, since front() and back() below must not be called on an
  // empty vector.
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles.front().start, 0u);
  EXPECT_EQ(tiles.back().end, a.size);
  double area = 0.0;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const MosaicTile& t = tiles[i];
    EXPECT_LT(t.start, t.end);
    if (i + 1 < tiles.size()) {
      EXPECT_EQ(t.end, tiles[i + 1].start);
    }
    // A tile spanning a region boundary carries only the region at its start, as region_at finds
    // it.
    EXPECT_EQ(t.region, analysis::region_at(a, t.start));
    EXPECT_LT(t.region, a.regions.size());
    EXPECT_LT(t.x0, t.x1);
    EXPECT_LT(t.y0, t.y1);
    // The 1e-12 slack absorbs rounding in cut coordinates computed as fractions of a parent
    // rectangle.
    EXPECT_GE(t.x0, rect.x0 - 1e-12);
    EXPECT_LE(t.x1, rect.x1 + 1e-12);
    EXPECT_GE(t.y0, rect.y0 - 1e-12);
    EXPECT_LE(t.y1, rect.y1 + 1e-12);
    area += (t.x1 - t.x0) * (t.y1 - t.y0);
  }
  // Summing many tile areas accumulates rounding, hence the looser 1e-9 tolerance.
  EXPECT_NEAR(area, rect_area(rect), 1e-9);
}

// Varied samples over several regions of very different sizes.
analysis::Analysis varied_analysis() {
  std::vector<analysis::WindowSample> samples;
  for (int i = 0; i < 2048; ++i) {
    // Multiplying by 7919 modulo 1000 scatters entropies over [0, 1) in steps of 0.001. The
    // printable ratio switches per block of 64 samples and the zero ratio per block of 100, so
    // neighbouring windows contrast.
    const float e = static_cast<float>((i * 7919) % 1000) / 1000.0f;
    const float p = (i / 64) % 3 == 0 ? 0.8f : 0.1f;
    samples.push_back(sample_of(e, p, (i / 100) % 5 == 0 ? 0.9f : 0.0f,
                                static_cast<float>(i % 13) * 0.4f - 2.6f, 0.5f));
  }
  // Seven regions from 300 to 200,000 bytes, one of them empty, sampled every 256 bytes.
  return tiled_analysis({1024, 90000, 300, 200000, 0, 40000, 192764}, std::move(samples), 256.0);
}

TEST(MosaicLayout, TilesAreAreaTrueAndCoverTheBytesInOrder) {
  const analysis::Analysis a = varied_analysis();
  // A portrait inner area, a near-square one and a full landscape canvas 1500/843 wide.
  for (const TileRect rect :
       {TileRect{0.09, 0.09, 0.911, 1.073}, TileRect{0.022, 0.022, 0.978, 0.978},
        TileRect{0.0, 0.0, 1.7793594306049823, 1.0}}) {
    const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, rect);
    expect_area_true_cover(a, tiles, rect);
    // Varied content must be cut into far more than a handful of tiles.
    EXPECT_GT(tiles.size(), 20u);
  }
}

TEST(MosaicLayout, EmptyRangeGivesNoTiles) {
  const analysis::Analysis a = varied_analysis();
  EXPECT_TRUE(layout_tiles(a, 500, 500, TileRect{0, 0, 1, 1}).empty());
  // A reversed range, start after end, is treated as empty too.
  EXPECT_TRUE(layout_tiles(a, 600, 500, TileRect{0, 0, 1, 1}).empty());
}

TEST(MosaicLayout, UniformRegionBecomesOneTileOnceShorterSideIsBelowThreshold) {
  const analysis::Analysis a =
      tiled_analysis({262144}, uniform_samples(1024, sample_of(0.6f, 0.3f)), 256.0);
  // The rectangle is 0.11 × 0.6, so its shorter side already prevents any cut and the whole range
  // keeps the rectangle unchanged.
  const std::vector<MosaicTile> one = layout_tiles(a, 0, a.size, TileRect{0.2, 0.3, 0.31, 0.9});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (MosaicTile{0.2, 0.3, 0.31, 0.9, 0, 262144, 0}));

  // A 0.5 square halves (the central cut wins on equal scores) five times: 0.5 x 0.5,
  // 0.25 x 0.5, 0.25 x 0.25, 0.125 x 0.25, 0.125 x 0.125, then 0.0625 x 0.125 tiles.
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, TileRect{0, 0, 0.5, 0.5});
  ASSERT_EQ(tiles.size(), 32u);
  for (const MosaicTile& t : tiles) {
    EXPECT_EQ(t.x1 - t.x0, 0.0625);
    EXPECT_EQ(t.y1 - t.y0, 0.125);
    // Bytes divide with area: 262,144 bytes over 32 equal tiles is 8,192 each.
    EXPECT_EQ(t.end - t.start, 8192u);
  }
  // The first tile takes the top-left corner and the first bytes.
  EXPECT_EQ(tiles[0], (MosaicTile{0, 0, 0.0625, 0.125, 0, 8192, 0}));
}

TEST(MosaicLayout, ShortRangesAreNotCut) {
  // Two windows of bytes stay one tile whatever their contrast and rectangle.
  const analysis::Analysis a =
      tiled_analysis({512}, {sample_of(0.0f), sample_of(1.0f, 1.0f)}, 256.0);
  // 512 bytes at a window size of 256 is exactly two samples.
  EXPECT_EQ(layout_tiles(a, 0, 512, TileRect{0, 0, 1, 1}).size(), 1u);
}

TEST(MosaicLayout, EqualRegionsSplitAtTheMiddleOfTheLongerSide) {
  const analysis::Analysis a =
      tiled_analysis({5000, 5000}, uniform_samples(100, sample_of(0.5f)), 100.0);
  // 0.2 × 0.1 is wider than tall, so the cut is vertical at x = 0.1, which is also where the two
  // 5,000-byte regions meet.
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, TileRect{0, 0, 0.2, 0.1});
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0], (MosaicTile{0, 0, 0.1, 0.1, 0, 5000, 0}));
  EXPECT_EQ(tiles[1], (MosaicTile{0.1, 0, 0.2, 0.1, 5000, 10000, 1}));

  // Taller than wide: the cut is horizontal.
  const std::vector<MosaicTile> tall = layout_tiles(a, 0, a.size, TileRect{0, 0, 0.1, 0.2});
  ASSERT_EQ(tall.size(), 2u);
  EXPECT_EQ(tall[0].y1, 0.1);
  EXPECT_EQ(tall[1].y0, 0.1);
}

TEST(MosaicLayout, SmallRegionKeepsTwoPercentOfTheExtent) {
  const analysis::Analysis a =
      tiled_analysis({10, 999990}, uniform_samples(1000, sample_of(0.5f)), 1000.0);
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, TileRect{0, 0, 1, 0.1});
  ASSERT_GE(tiles.size(), 2u);
  // 10 of 1,000,000 bytes would be 0.00001 of the width 1. The region is widened to 0.02 instead,
  // and the rest of the range starts there.
  EXPECT_EQ(tiles[0], (MosaicTile{0, 0, 0.02, 0.1, 0, 10, 0}));
  EXPECT_EQ(tiles[1].x0, 0.02);
}

TEST(MosaicLayout, BytesBeforeTheFirstRegionBelongToRegionZero) {
  analysis::Analysis a = tiled_analysis({}, uniform_samples(30, sample_of(0.5f)), 100.0);
  // Region 0 starts at byte 100, so bytes 0 to 100 have no region of their own.
  a.regions = {region_of(100, 1900), region_of(2000, 1000)};
  a.size = 3000;
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, TileRect{0, 0, 0.1, 0.1});
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].start, 0u);
  // The first tile runs from 0 to 2,000: the leading 100 bytes join region 0's 1,900.
  EXPECT_EQ(tiles[0].end, 2000u);
  EXPECT_EQ(tiles[0].region, 0u);
  EXPECT_EQ(tiles[1].region, 1u);
}

TEST(MosaicLayout, SingleRegionOfOneByte) {
  const analysis::Analysis a = tiled_analysis({1}, {sample_of(0.0f)}, 1.0);
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, 1, TileRect{0.1, 0.1, 0.9, 1.2});
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0], (MosaicTile{0.1, 0.1, 0.9, 1.2, 0, 1, 0}));
}

TEST(MosaicLayout, ZeroLengthRegionsGetNoTile) {
  const analysis::Analysis a =
      tiled_analysis({0, 1000, 0, 0, 1000, 0}, uniform_samples(20, sample_of(0.4f)), 100.0);
  const TileRect rect{0, 0, 0.1, 0.1};
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, rect);
  expect_area_true_cover(a, tiles, rect);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].region, 1u);
  EXPECT_EQ(tiles[1].region, 4u);
}

// Ties between content cuts keep the earlier fraction: entropies 1, 0, 0, 1 score 0.25 and 0.75
// alike (2/3 - 0.02), above the centre (0) and the golden cuts.
TEST(MosaicLayout, TiedContentCutsKeepTheEarlierFraction) {
  const analysis::Analysis a = tiled_analysis(
      {400}, {sample_of(1.0f), sample_of(0.0f), sample_of(0.0f), sample_of(1.0f)}, 100.0);
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, 400, TileRect{0, 0, 0.1, 0.05});
  ASSERT_GE(tiles.size(), 2u);
  // The cut falls at 0.25, so the first tile is 0.25 × 0.1 = 0.025 wide and holds exactly the
  // first 100-byte window.
  EXPECT_EQ(tiles[0], (MosaicTile{0, 0, 0.025, 0.05, 0, 100, 0}));
}

// With one sample every candidate scores only its penalty, so every range halves; nothing but
// the depth limit stops a huge range in a huge rectangle: 2^18 tiles at depth 18.
TEST(MosaicLayout, ContentSplitsStopAfterDepthSeventeen) {
  // A single sample with window size 1 gives no contrast anywhere in the 2^40 bytes.
  const analysis::Analysis a = tiled_analysis({std::uint64_t{1} << 40}, {sample_of(0.5f)}, 1.0);
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, TileRect{0, 0, 1e4, 1e4});
  // 2^40 bytes over 2^18 tiles leaves 2^22 bytes per tile.
  ASSERT_EQ(tiles.size(), std::size_t{1} << 18);
  for (const MosaicTile& t : tiles) EXPECT_EQ(t.end - t.start, std::uint64_t{1} << 22);
}

// Each region outweighs all before it, so every region split peels off the last region alone;
// after 40 region splits (depths 0 to 39) the two regions left become one tile.
TEST(MosaicLayout, RegionSplitsStopAfterDepthThirtyNine) {
  std::vector<std::uint64_t> sizes;
  double size = 10.0;
  // Sizes grow by a factor of 2.5 from 10, so each one exceeds the sum of all earlier ones. There
  // are 42 regions, and a window size of 1e18 puts every byte into the one sample.
  for (int i = 0; i < 42; ++i, size *= 2.5) sizes.push_back(static_cast<std::uint64_t>(size));
  const analysis::Analysis a = tiled_analysis(sizes, {sample_of(0.5f)}, 1e18);
  const TileRect rect{0, 0, 0.1, 0.1};
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, rect);
  // 40 peeled regions, 2 to 41, each alone, plus one tile holding regions 0 and 1 together.
  ASSERT_EQ(tiles.size(), 41u);
  EXPECT_EQ(tiles[0].start, 0u);
  EXPECT_EQ(tiles[0].end, sizes[0] + sizes[1]);
  EXPECT_EQ(tiles[0].region, 0u);
  for (std::size_t i = 1; i < tiles.size(); ++i) EXPECT_EQ(tiles[i].region, i + 1);
  expect_area_true_cover(a, tiles, rect);
}

TEST(MosaicLayout, ThousandsOfRegionsStayInside) {
  std::vector<std::uint64_t> sizes;
  // Sizes (i × 7) mod 23 run from 0 to 22 bytes, so every 23rd region is empty.
  for (int i = 0; i < 5000; ++i) sizes.push_back(static_cast<std::uint64_t>((i * 7) % 23));
  const analysis::Analysis a = tiled_analysis(sizes, uniform_samples(50, sample_of(0.7f)), 1000.0);
  const TileRect rect{0.022, 0.022, 0.978, 1.228};
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, rect);
  expect_area_true_cover(a, tiles, rect);
}

TEST(MosaicLayout, MalformedOverlappingRegionsNeverRepeatBytes) {
  analysis::Analysis a = tiled_analysis({}, uniform_samples(10, sample_of(0.5f)), 100.0);
  // Region 1 lies inside region 0 (bytes 0 to 600), and region 2 (200 to 1000) overlaps it.
  a.regions = {region_of(0, 600), region_of(300, 100), region_of(200, 800)};
  a.size = 1000;
  const std::vector<MosaicTile> tiles = layout_tiles(a, 0, a.size, TileRect{0, 0, 1, 1});
  ASSERT_FALSE(tiles.empty());
  // Only order and no overlap are required here, not an exact gapless cover.
  for (std::size_t i = 0; i + 1 < tiles.size(); ++i) EXPECT_LE(tiles[i].end, tiles[i + 1].start);
  for (const MosaicTile& t : tiles) EXPECT_LT(t.region, a.regions.size());
}

}  // namespace
}  // namespace morvale::art
