/*
 * Tests Canvas construction, its scratch planes and blend_pixel. A new canvas must hold the
 * background bit for bit in every pixel, including planes of many megabytes and negative zero. It
 * must start with zero coverage, a scale equal to its shorter side and a fixed default seed, and
 * release_scratch must drop only the scratch. blend_pixel is checked in each BlendMode against
 * hand-worked and reference values. Its grain is checked against reference values and its seed
 * dependence, and blend_pixel and the constructor must stop on a bad index or size. CanvasScratch
 * gives the tests direct access to the scratch planes.
 */
#include "render/canvas.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <vector>

#include "detail/canvas_scratch.hpp"
#include "fmath/fmath.hpp"
#include "render/test_support.hpp"

namespace morvale::render {
namespace {

using Scratch = detail::CanvasScratch;

// Lets the blend cases check that NaN passes through; same_value treats two NaNs as equal, since
// == never does.
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// Equal values, or both NaN.
bool same_value(float a, float b) { return a == b || (fmath::is_nan(a) && fmath::is_nan(b)); }

TEST(Canvas, NewCanvasHoldsBackgroundZeroCoverageAndDefaults) {
  const Canvas c(4, 3, Rgb{0, 0, 0});
  EXPECT_EQ(test::pixels(c), std::vector<Rgb>(12, Rgb{}));
  // The coverage plane has one float per pixel (4 × 3 = 12), all zero. The touched list and the
  // fill accumulator start empty.
  EXPECT_EQ(std::vector<float>(Scratch::stroke_cov(c).begin(), Scratch::stroke_cov(c).end()),
            std::vector<float>(12, 0.0f));
  EXPECT_TRUE(Scratch::stroke_touched(c).empty());
  EXPECT_TRUE(Scratch::fill_acc(c).empty());
  EXPECT_EQ(c.width, 4u);
  EXPECT_EQ(c.height, 3u);
  // The shorter side as a double: min(4, 3) = 3.
  EXPECT_EQ(c.scale, 3.0);
  EXPECT_EQ(c.seed, 24301u);
}

TEST(Canvas, ScaleIsTheShortSide) {
  // Portrait 1500 × 1875 gives 1500 and landscape 7 × 2 gives 2, so orientation doesn't matter.
  EXPECT_EQ(Canvas(1500, 1875, Rgb{0.2f, 0.3f, 0.4f}).scale, 1500.0);
  EXPECT_EQ(Canvas(7, 2, Rgb{}).scale, 2.0);
}

TEST(Canvas, BackgroundKeepsItsBitPatterns) {
  const Canvas tinted(3, 2, Rgb{0.25f, 0.5f, 1.5f});
  EXPECT_EQ(test::pixels(tinted), std::vector<Rgb>(6, Rgb{0.25f, 0.5f, 1.5f}));
  // Negative zero is not the zero-filled case: its sign bit must reach every pixel.
  const Canvas negative_zero(2, 2, Rgb{-0.0f, 0.0f, 0.0f});
  // -0.0f == 0.0f, so only the bit pattern can show that the sign survived.
  for (const Rgb& p : negative_zero.colour)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.r), 0x80000000u);
}

// Planes above a few megabytes come from page storage and are filled by the pool: every pixel
// must still hold the background's exact bits, also when the storage of an earlier canvas (all
// of it written) has just been given back.
TEST(Canvas, LargePlanesHoldTheBackgroundEverywhere) {
  // Expected bits are written out so that negative zero is checked bitwise, not with ==.
  const std::uint32_t ones = std::bit_cast<std::uint32_t>(1.0f);
  const struct {
    Rgb background;
    std::array<std::uint32_t, 3> bits;
  } cases[] = {
      {Rgb{0, 0, 0}, {0, 0, 0}},
      {Rgb{-0.0f, 0, 0}, {0x80000000u, 0, 0}},
      {Rgb{0.25f, 1.0f, 0.5f}, {0x3E800000u, ones, 0x3F000000u}},
  };
  // Each case first builds and drops a same-sized canvas with a non-zero background and coverage
  // set to 0.5. Storage handed back that way may be reused by the next canvas, and any leftover
  // value would then show as a wrong pixel.
  for (const auto& k : cases) {
    {
      Canvas used(1200, 1001, Rgb{0.75f, 0.75f, 0.75f});
      for (float& v : Scratch::stroke_cov(used)) v = 0.5f;
    }
    const Canvas c(1200, 1001, k.background);
    // 1 201 200 pixels of three floats is over 14 MB for the colour plane alone, well above the
    // page-storage size named above.
    ASSERT_EQ(c.colour.size(), 1200u * 1001u);
    std::uint64_t wrong = 0;
    // Mismatches are counted rather than asserted pixel by pixel, so a failure reports one line
    // instead of a million.
    for (const Rgb& p : c.colour)
      wrong += std::bit_cast<std::uint32_t>(p.r) != k.bits[0] ||
               std::bit_cast<std::uint32_t>(p.g) != k.bits[1] ||
               std::bit_cast<std::uint32_t>(p.b) != k.bits[2];
    EXPECT_EQ(wrong, 0u) << "background " << k.background.r << " " << k.background.g;
    // The coverage plane must come back zeroed too, although the previous one was filled with 0.5.
    EXPECT_THAT(Scratch::stroke_cov(c), ::testing::Each(0.0f));
    // A copy of a large plane must compare equal element by element.
    const Canvas copy = c;
    EXPECT_TRUE(copy.colour == c.colour);
  }
}

TEST(Canvas, ReleasingScratchDropsOnlyTheScratchPlanes) {
  Canvas c(5, 5, Rgb{0.5f, 0.5f, 0.5f});
  // 25 floats × 4 bytes. The touched list and the accumulator are still empty, so they add
  // nothing.
  EXPECT_EQ(c.scratch_bytes(), 100u);  // the coverage plane: 25 floats
  Scratch::fill_acc(c) = LargeBuffer<float>(10, 1.0f);
  Scratch::stroke_touched(c).push_back(3);
  // Both other scratch planes are filled first, so the test sees release_scratch clear all three,
  // not just the coverage plane.
  c.release_scratch();
  EXPECT_TRUE(Scratch::stroke_cov(c).empty());
  EXPECT_TRUE(Scratch::stroke_touched(c).empty());
  EXPECT_TRUE(Scratch::fill_acc(c).empty());
  EXPECT_EQ(c.scratch_bytes(), 0u);
  // The colour plane keeps all 25 pixels.
  EXPECT_EQ(c.colour.size(), 25u);
}

// Pixel (x, 0) of seed 0 mixes to x times SplitMix64's increment, so it gives output x + 1 of the
// published SplitMix64 sequence from 0; the other two are reference values of the lattice mix.
TEST(PixelHash, IsSplitMix64OfTheLatticeMix) {
  EXPECT_EQ(pixel_hash(0, 0, 0), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(pixel_hash(1, 0, 0), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(pixel_hash(2, 0, 0), 0x06C45D188009454Full);
  EXPECT_EQ(pixel_hash(17, 923, 0x5EED), 0xD8636AAF84138367ull);
  EXPECT_EQ(pixel_hash(~0ull, ~0ull, 0xDEADBEEFull), 0xF82F5B7D81892B88ull);
  EXPECT_NE(pixel_hash(1, 0, 0), pixel_hash(0, 1, 0));  // x and y are mixed apart
  // A seed equal to one x step lands (0, 0) on the same hash as (1, 0) with seed 0.
  EXPECT_EQ(pixel_hash(0, 0, 0x9E3779B97F4A7C15ull), pixel_hash(1, 0, 0));
}

class EveryMode : public ::testing::TestWithParam<BlendMode> {};

// Three routes to zero opacity: zero coverage, zero alpha, and negative coverage. Full grain on
// the first two must not turn zero opacity into some.
TEST_P(EveryMode, ZeroCoverageOrAlphaLeavesThePixelUntouchedEvenWithGrain) {
  Canvas c(2, 2, Rgb{0.3f, 0.6f, 0.9f});
  const std::vector<Rgb> before = test::pixels(c);
  blend_pixel(c, 0, Paint{Rgb{1, 0, 0.5f}, 1.0f, 1.0f, GetParam()}, 0.0f);
  blend_pixel(c, 3, Paint{Rgb{1, 0, 0.5f}, 0.0f, 1.0f, GetParam()}, 1.0f);
  blend_pixel(c, 1, Paint{Rgb{1, 0, 0.5f}, 1.0f, 0.0f, GetParam()}, -0.5f);
  EXPECT_EQ(test::pixels(c), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode,
                         ::testing::Values(BlendMode::Normal, BlendMode::Multiply,
                                           BlendMode::Screen, BlendMode::Add));

// One pixel blended once without grain: opacity t = coverage × alpha.
struct BlendCase {
  const char* what;
  BlendMode mode;
  Rgb below, ink;
  // Opacity t is alpha × coverage; grain is 0 in every case below.
  float alpha, coverage;
  Rgb want;
};

// Worked example for the first four cases, at t = 0.5 over 0.5. Normal moves halfway to the ink:
// 0.5 + 0.25 × 0.5 = 0.625. Multiply moves halfway to 0.5 × 0.75 = 0.375, giving 0.4375. Screen
// moves halfway to 1 − 0.5 × 0.25 = 0.875, giving 0.6875. Add adds ink × t: 0.5 + 0.375 = 0.875,
// capped at 1 as the later cases show. Screen at t = 1 with ink −2 gives 1 − 0.5 × 3 = −0.5,
// unclamped.
const BlendCase BLEND_CASES[] = {
    // Worked by hand with binary-exact values: ink 0.75 over 0.5 at t = 0.5.
    {"normal",
     BlendMode::Normal,
     {0.5f, 0.5f, 0.5f},
     {0.75f, 0.75f, 0.75f},
     0.5f,
     1.0f,
     {0.625f, 0.625f, 0.625f}},
    {"multiply",
     BlendMode::Multiply,
     {0.5f, 0.5f, 0.5f},
     {0.75f, 0.75f, 0.75f},
     0.5f,
     1.0f,
     {0.4375f, 0.4375f, 0.4375f}},
    {"screen",
     BlendMode::Screen,
     {0.5f, 0.5f, 0.5f},
     {0.75f, 0.75f, 0.75f},
     0.5f,
     1.0f,
     {0.6875f, 0.6875f, 0.6875f}},
    {"add",
     BlendMode::Add,
     {0.5f, 0.5f, 0.5f},
     {0.75f, 0.75f, 0.75f},
     0.5f,
     1.0f,
     {0.875f, 0.875f, 0.875f}},
    // Reference values where the terms round: ink 0.7 over 0.35 at t = 0.8 × 0.75; the order of
    // each mode's operations reaches the last bit.
    {"normal, rounded",
     BlendMode::Normal,
     {0.35f, 0.35f, 0.35f},
     {0.7f, 0.7f, 0.7f},
     0.75f,
     0.8f,
     {0x1.1eb852p-1f, 0x1.1eb852p-1f, 0x1.1eb852p-1f}},
    {"multiply, rounded",
     BlendMode::Multiply,
     {0.35f, 0.35f, 0.35f},
     {0.7f, 0.7f, 0.7f},
     0.75f,
     0.8f,
     {0x1.25e354p-2f, 0x1.25e354p-2f, 0x1.25e354p-2f}},
    {"screen, rounded",
     BlendMode::Screen,
     {0.35f, 0.35f, 0.35f},
     {0.7f, 0.7f, 0.7f},
     0.75f,
     0.8f,
     {0x1.3ef9dcp-1f, 0x1.3ef9dcp-1f, 0x1.3ef9dcp-1f}},
    {"add, rounded",
     BlendMode::Add,
     {0.35f, 0.35f, 0.35f},
     {0.7f, 0.7f, 0.7f},
     0.75f,
     0.8f,
     {0x1.8a3d7p-1f, 0x1.8a3d7p-1f, 0x1.8a3d7p-1f}},
    {"multiply by white leaves the pixel exactly",
     BlendMode::Multiply,
     {0.123f, 1.7f, -0.2f},
     {1, 1, 1},
     0.37f,
     0.9f,
     {0.123f, 1.7f, -0.2f}},
    {"normal at full opacity is the difference added back",
     BlendMode::Normal,
     {0.3f, 0.9f, 0.01f},
     {0.7f, 0.1f, 0.6f},
     1.0f,
     1.0f,
     {(0.7f - 0.3f) + 0.3f, (0.1f - 0.9f) + 0.9f, (0.6f - 0.01f) + 0.01f}},
    {"add caps at one",
     BlendMode::Add,
     {0.5f, 0.5f, 0.5f},
     {0.8f, 0.8f, 0.8f},
     1.0f,
     1.0f,
     {1, 1, 1}},
    {"add caps what was already above one",
     BlendMode::Add,
     {1.5f, 1.5f, 1.5f},
     {0.01f, 0.01f, 0.01f},
     1.0f,
     1.0f,
     {1, 1, 1}},
    {"add turns a NaN sum into one",
     BlendMode::Add,
     {0.2f, NaNf, 0.2f},
     {0.1f, 0.1f, NaNf},
     1.0f,
     1.0f,
     {0.2f + 0.1f, 1, 1}},
    {"normal does not clamp",
     BlendMode::Normal,
     {0.5f, 0.5f, 0.5f},
     {3, -2, 0},
     1.0f,
     1.0f,
     {3, -2, 0}},
    {"screen does not clamp",
     BlendMode::Screen,
     {0.5f, 0.5f, 0.5f},
     {-2, 4, 0},
     1.0f,
     1.0f,
     {-0.5f, 2.5f, 0.5f}},
    {"a NaN opacity reaches the blend",
     BlendMode::Normal,
     {0.5f, 0.5f, 0.5f},
     {1, 1, 1},
     NaNf,
     1.0f,
     {NaNf, NaNf, NaNf}},
};

// The message names the case and prints all three channels, since the combined check hides which
// one differed.
TEST(BlendPixel, SinglePixelCases) {
  for (const BlendCase& b : BLEND_CASES) {
    Canvas c(1, 1, b.below);
    blend_pixel(c, 0, Paint{b.ink, b.alpha, 0.0f, b.mode}, b.coverage);
    const Rgb got = c.colour[0];
    EXPECT_TRUE(same_value(got.r, b.want.r) && same_value(got.g, b.want.g) &&
                same_value(got.b, b.want.b))
        << b.what << ": " << got.r << " " << got.g << " " << got.b;
  }
}

// A reference digest (FNV-1a over the bit patterns of the 64 reds) of an 8 × 8 canvas inked with
// grain, fixed when the grain was checked against its formula pixel by pixel; and three of them.
TEST(BlendPixel, GrainMatchesReferenceValues) {
  Canvas c(8, 8, Rgb{});
  c.seed = 0x1234ABCDull;
  const Paint ink{Rgb{1, 1, 1}, 0.9f, 0.8f, BlendMode::Normal};
  for (std::uint64_t i = 0; i < 64; ++i) blend_pixel(c, i, ink, 1.0f);
  // FNV-1a over the 64 red bit patterns in index order: one xor and one multiply per pixel.
  std::uint64_t digest = 1469598103934665603ull;
  for (std::uint64_t i = 0; i < 64; ++i) {
    digest ^= std::bit_cast<std::uint32_t>(c.colour[i].r);
    digest *= 1099511628211ull;
  }
  EXPECT_EQ(digest, 0x8F8FA90786C76C92ull);
  EXPECT_EQ(test::red_at(c, 0, 0), 0x1.0af37ap-1f);
  EXPECT_EQ(test::red_at(c, 1, 0), 0x1.964f1ep-1f);
  EXPECT_EQ(test::red_at(c, 1, 1), 0x1.11fa8ap-1f);
}

// Block noise hashes the halved coordinates, so each 2 × 2 block starting at even x and y shares
// one value. (2,6), (3,6), (2,7) and (3,7) all map to (1,3), while (4,6) maps to (2,3).
TEST(BlendPixel, BlockNoiseIsCommonToAlignedBlocksOnly) {
  const std::uint64_t seed = 0x5EED ^ 0xA5A5;
  const auto block = [&](std::uint64_t x, std::uint64_t y) {
    return pixel_hash(x >> 1, y >> 1, seed);
  };
  EXPECT_EQ(block(2, 6), block(3, 6));
  EXPECT_EQ(block(2, 6), block(2, 7));
  EXPECT_EQ(block(2, 6), block(3, 7));
  EXPECT_NE(block(2, 6), block(4, 6));
}

// With full grain, every pixel's opacity stays above 0 and at most t = 0.5, so white over black
// gives reds in (0, 0.5].
TEST(BlendPixel, FullGrainKeepsOpacityInsideZeroToT) {
  Canvas c(64, 64, Rgb{});
  const Paint ink{Rgb{1, 1, 1}, 0.5f, 1.0f, BlendMode::Normal};
  for (std::uint64_t i = 0; i < c.pixel_count(); ++i) blend_pixel(c, i, ink, 1.0f);
  for (const Rgb& p : c.colour) {
    EXPECT_GT(p.r, 0.0f);
    EXPECT_LE(p.r, 0.5f);
  }
}

// Zero, NaN and negative grain all leave t as it is: 0.625 × 0.5 = 0.3125 of white over black.
TEST(BlendPixel, ZeroOrNaNGrainUsesTUnchanged) {
  for (const float grain : {0.0f, NaNf, -1.0f}) {
    Canvas c(4, 4, Rgb{});
    for (std::uint64_t i = 0; i < 16; ++i)
      blend_pixel(c, i, Paint{Rgb{1, 1, 1}, 0.625f, grain, BlendMode::Normal}, 0.5f);
    EXPECT_EQ(test::pixels(c), std::vector<Rgb>(16, Rgb{0.3125f, 0.3125f, 0.3125f}));
  }
}

TEST(BlendPixel, SeedChangesOnlyGrainedPixels) {
  // Rows 0–1 are blended without grain and rows 2–3 with grain 0.5, so only the lower half may
  // depend on the seed.
  auto paint = [](std::uint64_t seed) {
    Canvas c(16, 4, Rgb{0.2f, 0.2f, 0.2f});
    c.seed = seed;
    for (std::uint64_t i = 0; i < 32; ++i)
      blend_pixel(c, i, Paint{Rgb{0.9f, 0.5f, 0.1f}, 0.8f, 0.0f, BlendMode::Screen}, 0.7f);
    for (std::uint64_t i = 32; i < 64; ++i)
      blend_pixel(c, i, Paint{Rgb{0.9f, 0.5f, 0.1f}, 0.8f, 0.5f, BlendMode::Normal}, 0.7f);
    return c;
  };
  // The same seed twice must give identical bits. Seed 2 must leave the ungrained half alone and
  // change more than 24 of the 32 grained pixels.
  const Canvas a = paint(1), b = paint(1), other = paint(2);
  EXPECT_EQ(test::colour_bits(a), test::colour_bits(b));
  for (std::uint64_t i = 0; i < 32; ++i) EXPECT_EQ(a.colour[i], other.colour[i]);
  int changed = 0;
  for (std::uint64_t i = 32; i < 64; ++i) changed += a.colour[i] == other.colour[i] ? 0 : 1;
  EXPECT_GT(changed, 24);
}

// Index 9 is one past the last pixel of a 3 × 3 canvas.
TEST(BlendPixelDeathTest, IndexBeyondTheCanvasStops) {
  Canvas c(3, 3, Rgb{});
  EXPECT_DEATH(blend_pixel(c, 9, test::white(), 1.0f), "");
}

// A zero width must stop the program rather than yield an empty canvas.
TEST(CanvasDeathTest, EmptyCanvasStops) { EXPECT_DEATH(Canvas(0, 4, Rgb{}), ""); }

}  // namespace
}  // namespace morvale::render
