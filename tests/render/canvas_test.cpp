#include "render/canvas.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <vector>

#include "platform/fmath.hpp"
#include "render/test_support.hpp"

namespace morvale {
namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

// The per-pixel hash written out from its definition, independent of the code under test.
std::uint64_t reference_hash(std::uint64_t x, std::uint64_t y, std::uint64_t seed) {
  std::uint64_t z = (x * 0x9E3779B97F4A7C15ull) ^ seed ^ (y * 0xC2B2AE3D27D4EB4Full);
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float reference_uniform(std::uint64_t h) {
  return static_cast<float>(static_cast<double>(h >> 11) / 9007199254740992.0);
}

// Opacity left after the grain for pixel (x, y): t × (1 − grain × n).
float grained(float t, float grain, std::uint64_t x, std::uint64_t y, std::uint64_t seed) {
  const float u1 = reference_uniform(reference_hash(x, y, seed));
  const float u2 = reference_uniform(reference_hash(x / 2, y / 2, seed ^ 0xA5A5));
  const float n = 0.45f * u2 + 0.55f * u1;
  return t * (1.0f - grain * n);
}

TEST(Canvas, NewCanvasHoldsBackgroundZeroCoverageAndDefaults) {
  const Canvas c(4, 3, Rgb{0, 0, 0});
  EXPECT_EQ(c.colour, std::vector<Rgb>(12, Rgb{}));
  EXPECT_EQ(c.stroke_cov, std::vector<float>(12, 0.0f));
  EXPECT_TRUE(c.stroke_touched.empty());
  EXPECT_TRUE(c.fill_acc.empty());
  EXPECT_EQ(c.width, 4u);
  EXPECT_EQ(c.height, 3u);
  EXPECT_EQ(c.scale, 3.0);
  EXPECT_EQ(c.seed, 24301u);
}

TEST(Canvas, ScaleIsTheShortSide) {
  EXPECT_EQ(Canvas(1500, 1875, Rgb{0.2f, 0.3f, 0.4f}).scale, 1500.0);
  EXPECT_EQ(Canvas(7, 2, Rgb{}).scale, 2.0);
}

TEST(Canvas, BackgroundKeepsItsBitPatterns) {
  const Canvas tinted(3, 2, Rgb{0.25f, 0.5f, 1.5f});
  EXPECT_EQ(tinted.colour, std::vector<Rgb>(6, Rgb{0.25f, 0.5f, 1.5f}));
  // Negative zero is not the zero-filled case: its sign bit must reach every pixel.
  const Canvas negative_zero(2, 2, Rgb{-0.0f, 0.0f, 0.0f});
  for (const Rgb& p : negative_zero.colour)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.r), 0x80000000u);
}

TEST(Canvas, ReleasingScratchDropsOnlyTheScratchPlanes) {
  Canvas c(5, 5, Rgb{0.5f, 0.5f, 0.5f});
  c.fill_acc.assign(10, 1.0f);
  c.stroke_touched.push_back(3);
  c.release_scratch();
  EXPECT_TRUE(c.stroke_cov.empty());
  EXPECT_TRUE(c.stroke_touched.empty());
  EXPECT_TRUE(c.fill_acc.empty());
  EXPECT_EQ(c.colour.size(), 25u);
}

TEST(PixelHash, IsSplitMix64OfTheLatticeMix) {
  EXPECT_EQ(pixel_hash(0, 0, 0), 0xE220A8397B1DCDAFull);  // SplitMix64's first output for 0
  for (const auto& [x, y, seed] : std::vector<std::array<std::uint64_t, 3>>{
           {1, 0, 0}, {0, 1, 0}, {17, 923, 0x5EED}, {~0ull, ~0ull, 0xDEADBEEFull}}) {
    EXPECT_EQ(pixel_hash(x, y, seed), reference_hash(x, y, seed));
  }
}

class EveryMode : public ::testing::TestWithParam<BlendMode> {};

TEST_P(EveryMode, ZeroCoverageOrAlphaLeavesThePixelUntouchedEvenWithGrain) {
  Canvas c(2, 2, Rgb{0.3f, 0.6f, 0.9f});
  const std::vector<Rgb> before = c.colour;
  blend_pixel(c, 0, Paint{Rgb{1, 0, 0.5f}, 1.0f, 1.0f, GetParam()}, 0.0f);
  blend_pixel(c, 3, Paint{Rgb{1, 0, 0.5f}, 0.0f, 1.0f, GetParam()}, 1.0f);
  blend_pixel(c, 1, Paint{Rgb{1, 0, 0.5f}, 1.0f, 0.0f, GetParam()}, -0.5f);
  EXPECT_EQ(c.colour, before);
}

TEST_P(EveryMode, GivesTheFormulaOfItsModeInItsOrder) {
  const float s = 0.7f, d = 0.35f, t = 0.6f;
  float expected = 0;
  switch (GetParam()) {
    case BlendMode::Normal: expected = (s - d) * t + d; break;
    case BlendMode::Multiply: expected = (s * d - d) * t + d; break;
    case BlendMode::Screen: expected = ((1.0f - (1.0f - s) * (1.0f - d)) - d) * t + d; break;
    case BlendMode::Add: expected = d + t * s; break;
  }
  Canvas c(1, 1, Rgb{d, d, d});
  blend_pixel(c, 0, Paint{Rgb{s, s, s}, 0.75f, 0.0f, GetParam()}, 0.8f);  // t = 0.8 × 0.75
  EXPECT_EQ(c.colour[0], (Rgb{expected, expected, expected}));
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode,
                         ::testing::Values(BlendMode::Normal, BlendMode::Multiply,
                                           BlendMode::Screen, BlendMode::Add));

TEST(BlendPixel, MultiplyByWhiteLeavesThePixelExactly) {
  Canvas c(1, 1, Rgb{0.123f, 1.7f, -0.2f});
  blend_pixel(c, 0, Paint{Rgb{1, 1, 1}, 0.37f, 0.0f, BlendMode::Multiply}, 0.9f);
  EXPECT_EQ(c.colour[0], (Rgb{0.123f, 1.7f, -0.2f}));
}

TEST(BlendPixel, NormalAtFullOpacityIsTheDifferenceAddedBack) {
  Canvas c(1, 1, Rgb{0.3f, 0.9f, 0.01f});
  blend_pixel(c, 0, Paint{Rgb{0.7f, 0.1f, 0.6f}, 1.0f, 0.0f, BlendMode::Normal}, 1.0f);
  EXPECT_EQ(c.colour[0], (Rgb{(0.7f - 0.3f) + 0.3f, (0.1f - 0.9f) + 0.9f, (0.6f - 0.01f) + 0.01f}));
}

TEST(BlendPixel, AddCapsAtOneAndTurnsANaNSumIntoOne) {
  Canvas c(3, 1, Rgb{0.5f, 0.5f, 0.5f});
  c.colour[1] = Rgb{1.5f, 1.5f, 1.5f};
  c.colour[2] = Rgb{0.2f, NaNf, 0.2f};
  const Paint add{Rgb{0.8f, 0.8f, 0.8f}, 1.0f, 0.0f, BlendMode::Add};
  blend_pixel(c, 0, add, 1.0f);
  blend_pixel(c, 1, Paint{Rgb{0.01f, 0.01f, 0.01f}, 1.0f, 0.0f, BlendMode::Add}, 1.0f);
  blend_pixel(c, 2, Paint{Rgb{0.1f, 0.1f, NaNf}, 1.0f, 0.0f, BlendMode::Add}, 1.0f);
  EXPECT_EQ(c.colour[0], (Rgb{1, 1, 1}));
  EXPECT_EQ(c.colour[1], (Rgb{1, 1, 1}));
  EXPECT_EQ(c.colour[2], (Rgb{0.2f + 0.1f, 1, 1}));
}

TEST(BlendPixel, OtherModesDoNotClamp) {
  Canvas c(2, 1, Rgb{0.5f, 0.5f, 0.5f});
  blend_pixel(c, 0, Paint{Rgb{3, -2, 0}, 1.0f, 0.0f, BlendMode::Normal}, 1.0f);
  blend_pixel(c, 1, Paint{Rgb{-2, 4, 0}, 1.0f, 0.0f, BlendMode::Screen}, 1.0f);
  EXPECT_GT(c.colour[0].r, 1.0f);
  EXPECT_LT(c.colour[0].g, 0.0f);
  EXPECT_LT(c.colour[1].r, 0.0f);
  EXPECT_GT(c.colour[1].g, 1.0f);
}

TEST(BlendPixel, NaNOpacityReachesTheBlend) {
  Canvas c(1, 1, Rgb{0.5f, 0.5f, 0.5f});
  blend_pixel(c, 0, Paint{Rgb{1, 1, 1}, NaNf, 0.0f, BlendMode::Normal}, 1.0f);
  EXPECT_TRUE(fmath::is_nan(c.colour[0].r));
}

TEST(BlendPixel, GrainMatchesItsFormulaAndSharesTheBlockNoiseOver2x2) {
  Canvas c(8, 8, Rgb{});
  c.seed = 0x1234ABCDull;
  const Paint ink{Rgb{1, 1, 1}, 0.9f, 0.8f, BlendMode::Normal};
  for (std::uint64_t i = 0; i < 64; ++i) blend_pixel(c, i, ink, 1.0f);
  for (std::uint64_t y = 0; y < 8; ++y) {
    for (std::uint64_t x = 0; x < 8; ++x) {
      EXPECT_EQ(test::red_at(c, x, y), grained(0.9f, 0.8f, x, y, c.seed)) << x << "," << y;
    }
  }
}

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

TEST(BlendPixel, FullGrainKeepsOpacityInsideZeroToT) {
  Canvas c(64, 64, Rgb{});
  const Paint ink{Rgb{1, 1, 1}, 0.5f, 1.0f, BlendMode::Normal};
  for (std::uint64_t i = 0; i < c.pixel_count(); ++i) blend_pixel(c, i, ink, 1.0f);
  for (const Rgb& p : c.colour) {
    EXPECT_GT(p.r, 0.0f);
    EXPECT_LE(p.r, 0.5f);
  }
}

TEST(BlendPixel, ZeroOrNaNGrainUsesTUnchanged) {
  for (const float grain : {0.0f, NaNf, -1.0f}) {
    Canvas c(4, 4, Rgb{});
    for (std::uint64_t i = 0; i < 16; ++i)
      blend_pixel(c, i, Paint{Rgb{1, 1, 1}, 0.625f, grain, BlendMode::Normal}, 0.5f);
    EXPECT_EQ(c.colour, std::vector<Rgb>(16, Rgb{0.3125f, 0.3125f, 0.3125f}));
  }
}

TEST(BlendPixel, SeedChangesOnlyGrainedPixels) {
  auto paint = [](std::uint64_t seed) {
    Canvas c(16, 4, Rgb{0.2f, 0.2f, 0.2f});
    c.seed = seed;
    for (std::uint64_t i = 0; i < 32; ++i)
      blend_pixel(c, i, Paint{Rgb{0.9f, 0.5f, 0.1f}, 0.8f, 0.0f, BlendMode::Screen}, 0.7f);
    for (std::uint64_t i = 32; i < 64; ++i)
      blend_pixel(c, i, Paint{Rgb{0.9f, 0.5f, 0.1f}, 0.8f, 0.5f, BlendMode::Normal}, 0.7f);
    return c;
  };
  const Canvas a = paint(1), b = paint(1), other = paint(2);
  EXPECT_EQ(test::colour_bits(a), test::colour_bits(b));
  for (std::uint64_t i = 0; i < 32; ++i) EXPECT_EQ(a.colour[i], other.colour[i]);
  int changed = 0;
  for (std::uint64_t i = 32; i < 64; ++i) changed += a.colour[i] == other.colour[i] ? 0 : 1;
  EXPECT_GT(changed, 24);
}

TEST(BlendPixelDeathTest, IndexBeyondTheCanvasStops) {
  Canvas c(3, 3, Rgb{});
  EXPECT_DEATH(blend_pixel(c, 9, test::white(), 1.0f), "");
}

TEST(CanvasDeathTest, EmptyCanvasStops) { EXPECT_DEATH(Canvas(0, 4, Rgb{}), ""); }

}  // namespace
}  // namespace morvale
