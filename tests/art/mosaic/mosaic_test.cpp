/*
 * Tests the Mosaic painter's helpers and paint_mosaic itself. tile_holding maps a byte offset to
 * the index of the tile holding it. link_pairs turns the analysis repeats into distinct ordered
 * pairs of tiles, capped both in pairs kept and in repeats read. paint_mosaic runs through
 * PaintRig, whose context call takes the rectangle to fill and optionally a generator, and whose
 * reports and cancel members record progress and request a stop. The tests cover progress steps,
 * when cancellation is noticed, how empty, ordinary and too-small tiles are drawn, repeatable
 * output, and NaN-free results on stressed analyses.
 */
#include "mosaic/mosaic.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/analysis.hpp"
#include "art/mosaic/mosaic_fixture.hpp"
#include "art/mosaic/paint_rig.hpp"

namespace morvale::art {
namespace {

using testing::has_nan;
using testing::PaintRig;
using testing::region_of;
using testing::same_colour;
using testing::sample_of;
using testing::tiled_analysis;
using testing::uniform_samples;
using testing::WHITE;

// Builds count tiles 0.01 wide in a row, tile i holding bytes 10i to 10i + 10, all of region 0.
std::vector<MosaicTile> tiles_of_ten(std::uint64_t count) {
  std::vector<MosaicTile> tiles;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(i) * 0.01;
    tiles.push_back({x, 0.0, x + 0.01, 0.01, i * 10, i * 10 + 10, 0});
  }
  return tiles;
}

TEST(MosaicLinks, TileHoldingFindsTheTileOfAnOffset) {
  const std::vector<MosaicTile> tiles = tiles_of_ten(5);
  EXPECT_EQ(tile_holding(tiles, 0), 0u);
  EXPECT_EQ(tile_holding(tiles, 9), 0u);
  // Tile ends are exclusive: offset 10 is the first byte of tile 1.
  EXPECT_EQ(tile_holding(tiles, 10), 1u);
  EXPECT_EQ(tile_holding(tiles, 49), 4u);
  // An offset at or past the last end, and any offset on an empty list, has no tile.
  EXPECT_EQ(tile_holding(tiles, 50), std::nullopt);
  EXPECT_EQ(tile_holding({}, 0), std::nullopt);
}

TEST(MosaicLinks, EachOrderedPairOnceAndNeverWithinOneTile) {
  const std::vector<MosaicTile> tiles = tiles_of_ten(10);
  // Each repeat gives two offsets and a length; a pair is formed from the tiles of the two
  // offsets.
  const std::vector<analysis::Repeat> repeats = {
      {3, 5, 4},    // same tile
      {3, 25, 4},   // (0, 2)
      {7, 21, 4},   // (0, 2) again
      {25, 3, 4},   // (2, 0): the other direction is another pair
      {3, 500, 4},  // target beyond every tile
      {91, 12, 4},  // (9, 1)
  };
  // Pairs come out in the order first met, with duplicates dropped.
  EXPECT_EQ(link_pairs(tiles, repeats), (std::vector<TilePair>{{0, 2}, {2, 0}, {9, 1}}));
}

TEST(MosaicLinks, AtMostThirtySixLinks) {
  const std::vector<MosaicTile> tiles = tiles_of_ten(100);
  std::vector<analysis::Repeat> repeats;
  // Fifty repeats from tile 0 to tiles 1 to 50, each one a new pair.
  for (std::uint64_t i = 1; i <= 50; ++i) repeats.push_back({0, i * 10, 8});
  const std::vector<TilePair> pairs = link_pairs(tiles, repeats);
  // The cap keeps the first 36 pairs, ending at tile 36.
  ASSERT_EQ(pairs.size(), 36u);
  EXPECT_EQ(pairs.front(), (TilePair{0, 1}));
  EXPECT_EQ(pairs.back(), (TilePair{0, 36}));
}

TEST(MosaicLinks, OnlyTheFirstFourHundredRepeatsCount) {
  const std::vector<MosaicTile> tiles = tiles_of_ten(10);
  // Offsets 1 and 2 share tile 0, so these 400 repeats give no pair, and the 401st, which crosses
  // to tile 9, lies past the limit.
  std::vector<analysis::Repeat> repeats(400, analysis::Repeat{1, 2, 4});
  repeats.push_back({1, 95, 4});
  EXPECT_TRUE(link_pairs(tiles, repeats).empty());
  // Moved to index 399, the same repeat is read and yields the pair (0, 9).
  repeats[399] = {1, 95, 4};
  EXPECT_EQ(link_pairs(tiles, repeats), (std::vector<TilePair>{{0, 9}}));
}

// A 0.5 x 1 inner rectangle of uniform bytes: 64 tiles.
analysis::Analysis sixty_four_tiles() {
  // 262,144 bytes at 256 per window is 1,024 identical samples.
  return tiled_analysis({262144}, uniform_samples(1024, sample_of(0.6f, 0.3f)), 256.0);
}

TEST(MosaicPaint, ReportsProgressAtEveryThirtySecondTile) {
  PaintRig rig(sixty_four_tiles());
  render::Canvas canvas(200, 400, WHITE);
  // The inner rectangle is inset by 0.022 on each side, giving 0.022 to 0.522 across and 0.022 to
  // 1.022 down: 0.5 × 1 at 200 pixels per unit.
  paint_mosaic(canvas, rig.context(0.0, 0.0, 0.544, 1.044));
  // Reports come at 0.15 before any tile, then at tiles 0 and 32 (0.15 + 0.7 × i / 64), then 0.85
  // when painting is done.
  ASSERT_EQ(rig.reports.size(), 4u);
  EXPECT_FLOAT_EQ(rig.reports[0], 0.15f);
  EXPECT_FLOAT_EQ(rig.reports[1], 0.15f);
  EXPECT_FLOAT_EQ(rig.reports[2], 0.5f);  // 0.15 + 0.7 * 32 / 64
  EXPECT_FLOAT_EQ(rig.reports[3], 0.85f);
}

TEST(MosaicPaint, CancelledBeforeTheFirstTilePaintsNothing) {
  PaintRig rig(sixty_four_tiles());
  // Raised before painting, the flag lets only the opening 0.15 be reported, and every pixel stays
  // white.
  rig.cancel = true;
  render::Canvas canvas(200, 400, WHITE);
  paint_mosaic(canvas, rig.context(0.0, 0.0, 0.544, 1.044));
  EXPECT_EQ(rig.reports, std::vector<float>{0.15f});
  for (const render::Rgb& p : canvas.colour) ASSERT_EQ(p, WHITE);
}

// The flag raised while tile 0 reports is seen at tile 32: the first 32 tiles are painted, the
// rest and the links are not, and 0.85 is never reported.
TEST(MosaicPaint, CancelIsSeenAtTheNextThirtySecondTile) {
  PaintRig rig(sixty_four_tiles());
  rig.progress = [&rig](float f) {
    rig.reports.push_back(f);
    // The second report is the one made at tile 0.
    if (rig.reports.size() == 2) rig.cancel = true;
  };
  render::Canvas canvas(200, 400, WHITE);
  paint_mosaic(canvas, rig.context(0.0, 0.0, 0.544, 1.044));
  EXPECT_EQ(rig.reports.size(), 2u);
  // The first cut is horizontal, so tiles 0 to 31 fill the top half of the inner rectangle
  // (y 0.022 .. 0.522, 200 px per unit): the top is painted, the bottom is not.
  EXPECT_FALSE(same_colour(canvas, 50, 50, WHITE));
  // Pixel row 50 is y 0.25, in the top half; row 160 is y 0.8, in the unpainted bottom half.
  EXPECT_TRUE(same_colour(canvas, 50, 160, WHITE));
}

// One tile of zeros inside (0.122, 0.122) .. (0.222, 0.222): dots along the inset border only.
TEST(MosaicPaint, EmptyTileGetsBorderDotsWithoutWashOrOutline) {
  // 4,096 bytes whose 16 samples are all zeros. At 1,000 pixels per unit the inner tile spans
  // pixels 122 to 222.
  PaintRig rig(tiled_analysis({4096}, uniform_samples(16, sample_of(0.0f, 0.0f, 1.0f)), 256.0));
  render::Canvas canvas(1000, 1000, WHITE);
  paint_mosaic(canvas, rig.context(0.1, 0.1, 0.244, 0.244));
  EXPECT_FALSE(same_colour(canvas, 124, 124, WHITE));  // the first dot at the corner
  EXPECT_TRUE(same_colour(canvas, 172, 172, WHITE));   // no wash
  EXPECT_TRUE(same_colour(canvas, 151, 124, WHITE));   // no outline between the dots
}

TEST(MosaicPaint, OrdinaryTileGetsWashAndOutline) {
  // Entropy 0.3 with some printable bytes makes a tile that is neither empty nor too small.
  PaintRig rig(tiled_analysis({4096}, uniform_samples(16, sample_of(0.3f, 0.1f)), 256.0));
  render::Canvas canvas(1000, 1000, WHITE);
  paint_mosaic(canvas, rig.context(0.1, 0.1, 0.244, 0.244));
  EXPECT_FALSE(same_colour(canvas, 151, 124, WHITE));  // outline
  EXPECT_FALSE(same_colour(canvas, 172, 172, WHITE));  // the solid block over the wash
  EXPECT_TRUE(same_colour(canvas, 121, 172, WHITE));   // outside the inset tile
}

// A region holding 2 % of a 0.1-wide rectangle is 0.002 wide: nothing is left after the inset.
TEST(MosaicPaint, TileTooSmallAfterTheInsetIsSkipped) {
  // 0.144 less the two 0.022 insets leaves a 0.1-wide rectangle, so the 10-byte region's 0.002
  // strip at x 0.022 spans pixels 22 to 24.
  PaintRig rig(tiled_analysis({10, 999990}, uniform_samples(1000, sample_of(0.3f)), 1000.0));
  render::Canvas canvas(1000, 1000, WHITE);
  paint_mosaic(canvas, rig.context(0.0, 0.0, 0.144, 0.144));
  for (std::uint64_t x = 21; x <= 24; ++x) EXPECT_TRUE(same_colour(canvas, x, 60, WHITE)) << x;
  // The large region's tile is still painted.
  EXPECT_FALSE(same_colour(canvas, 60, 60, WHITE));
}

// Bytes with text, code-like noise, zeros and repeats, analysed for real.
std::vector<std::uint8_t> mixed_bytes() {
  std::vector<std::uint8_t> bytes;
  // A xorshift generator (shifts 13, 7, 17) from a fixed seed makes the noise identical on every
  // run.
  std::uint64_t x = 0x9E3779B97F4A7C15;
  for (int block = 0; block < 24; ++block) {
    for (int i = 0; i < 8192; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Blocks of 8,192 bytes cycle through text, full-range noise, zeros, and noise limited to
      // values 0 to 33.
      switch (block % 4) {
        case 0: bytes.push_back(static_cast<std::uint8_t>("the quick brown fox "[i % 20])); break;
        case 1: bytes.push_back(static_cast<std::uint8_t>(x)); break;
        case 2: bytes.push_back(0); break;
        default: bytes.push_back(static_cast<std::uint8_t>((x & 0x0F) + (i % 7) * 3)); break;
      }
    }
  }
  return bytes;
}

analysis::Analysis analysed(const std::vector<std::uint8_t>& bytes) {
  // Runs the real analysis; the test expects it to succeed on these bytes.
  auto a = analysis::analyse_bytes("sample.bin", bytes, std::nullopt);
  EXPECT_TRUE(a.has_value());
  return std::move(*a);
}

TEST(MosaicPaint, SameInputPaintsTheSamePixels) {
  const analysis::Analysis a = analysed(mixed_bytes());
  for (const PaletteChoice choice : {PaletteChoice::Paper, PaletteChoice::Nocturne}) {
    PaintRig rig(a, choice);
    render::Canvas first(300, 375, WHITE), second(300, 375, WHITE);
    paint_mosaic(first, rig.context(0.068, 0.068, 0.932, 1.095));
    paint_mosaic(second, rig.context(0.068, 0.068, 0.932, 1.095));
    // Two runs with one rig and the same rectangle must match pixel for pixel.
    EXPECT_EQ(first.colour, second.colour);
    EXPECT_FALSE(has_nan(first));
    // A different master generator changes the random textures.
    render::Canvas other(300, 375, WHITE);
    // A generator from seed 99 is passed explicitly in place of the one used above.
    paint_mosaic(other, rig.context(0.068, 0.068, 0.932, 1.095, seeds::ArtRng::from_seed(99)));
    EXPECT_NE(first.colour, other.colour);
  }
}

// Inputs that stress the layout paint without faults or NaN pixels.
TEST(MosaicPaint, HostileInputsPaint) {
  std::vector<analysis::Analysis> inputs;
  inputs.push_back(analysed({0x41}));
  inputs.push_back(analysed(std::vector<std::uint8_t>(65536, 0)));
  // A 4 GiB sparse file: 16,384 windows of zeros.
  inputs.push_back(tiled_analysis({std::uint64_t{4} << 30},
                                  uniform_samples(16384, sample_of(0.0f, 0.0f, 1.0f)), 262144.0));
  std::vector<std::uint64_t> many;
  // Every fifth of the 3,000 regions is empty; the rest hold 40 + i bytes.
  for (int i = 0; i < 3000; ++i)
    many.push_back(static_cast<std::uint64_t>(i % 5 == 0 ? 0 : 40 + i));
  std::vector<analysis::WindowSample> varied;
  for (int i = 0; i < 4096; ++i) {
    varied.push_back(sample_of(static_cast<float>(i % 10) / 9.0f, i % 3 == 0 ? 0.9f : 0.1f, 0.0f,
                               static_cast<float>(i) * 0.1f, 0.7f));
  }
  inputs.push_back(tiled_analysis(many, varied, 1200.0, analysis::RegionKind::Code));
  // Only one of the four regions holds bytes.
  inputs.push_back(tiled_analysis({0, 0, 5000, 0}, uniform_samples(5, sample_of(0.95f)), 1000.0,
                                  analysis::RegionKind::Resources));
  analysis::Analysis no_regions = tiled_analysis({}, uniform_samples(4, sample_of(0.7f)), 100.0);
  no_regions.size = 400;
  // No regions at all, yet one repeat, from offset 0 to 300.
  no_regions.repeats = {{0, 300, 16}};
  inputs.push_back(std::move(no_regions));
  analysis::Analysis nan_samples =
      tiled_analysis({1000}, uniform_samples(10, sample_of(0.5f)), 100.0);
  // One NaN entropy, plus an infinite angle with full coherence.
  nan_samples.samples[3].entropy = std::numeric_limits<float>::quiet_NaN();
  nan_samples.samples[4].angle = std::numeric_limits<float>::infinity();
  nan_samples.samples[4].coherence = 1.0f;
  inputs.push_back(std::move(nan_samples));
  for (const analysis::Analysis& a : inputs) {
    PaintRig rig(a, PaletteChoice::Ember);
    render::Canvas canvas(240, 300, WHITE);
    paint_mosaic(canvas, rig.context(0.0, 0.0, 1.0, 1.25));
    EXPECT_FALSE(has_nan(canvas)) << a.size;
    // A final report of 0.85 shows each painting ran to its end.
    EXPECT_EQ(rig.reports.back(), 0.85f);
  }
}

}  // namespace
}  // namespace morvale::art
