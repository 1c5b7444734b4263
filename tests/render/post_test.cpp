#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "seeds/seeds.hpp"
#include "fmath/fmath.hpp"
#include "platform/pool.hpp"
#include "render/post.hpp"
#include "render/rgb8.hpp"

namespace morvale::render {
namespace {

// A canvas with a different, reproducible colour in every pixel, some of them bright.
Canvas patterned_canvas(std::uint64_t w, std::uint64_t h) {
  Canvas c(w, h, Rgb{0, 0, 0});
  for (std::uint64_t i = 0; i < c.pixel_count(); ++i) {
    const std::uint64_t k = platform::splitmix64(i);
    c.colour[i] = {static_cast<float>(k & 0xFF) / 200.0f,
                   static_cast<float>((k >> 8) & 0xFF) / 255.0f,
                   static_cast<float>((k >> 16) & 0xFF) / 300.0f};
  }
  return c;
}

bool same_bits(std::span<const Rgb> a, std::span<const Rgb> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Rgb)) == 0;
}

TEST(PostPasses, ZeroAmountOrStrengthLeavesEveryPixelUnchanged) {
  const Canvas original = patterned_canvas(97, 61);
  Canvas paper = original;
  paper_texture(paper, 0.0f, 12345);
  EXPECT_TRUE(same_bits(paper.colour, original.colour));
  Canvas vig = original;
  vignette(vig, CanvasRect{0.0, 0.0, 97.0 / 61.0, 1.0}, 0.0f);
  EXPECT_TRUE(same_bits(vig.colour, original.colour));
}

TEST(PostPasses, VignetteWithReversedOrEmptyRectangleChangesNothing) {
  const Canvas original = patterned_canvas(16, 16);
  // Right of / below, and a rectangle shrunk onto the centre of pixel (2, 2).
  const CanvasRect rects[] = {
      {1.0, 0.0, 0.0, 1.0}, {0.0, 1.0, 1.0, 0.0}, {2.5 / 16, 2.5 / 16, 2.5 / 16, 2.5 / 16}};
  for (const CanvasRect& r : rects) {
    Canvas c = original;
    vignette(c, r, 0.5f);
    EXPECT_TRUE(same_bits(c.colour, original.colour))
        << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
  }
}

TEST(PostPasses, VignetteDarkensTowardTheCornersOfItsRectangleOnly) {
  Canvas c(40, 20, Rgb{1, 1, 1});
  // Pixels 10..29 by 0..19: a 20 x 20 square inside the 40 x 20 canvas (scale 20).
  vignette(c, CanvasRect{0.5, 0.0, 1.5, 1.0}, 0.5f);
  auto at = [&](int x, int y) {
    return c.colour[static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)];
  };
  EXPECT_EQ(at(9, 0).r, 1.0f);    // outside the rectangle
  EXPECT_EQ(at(30, 19).g, 1.0f);  // outside the rectangle
  EXPECT_EQ(at(19, 9).b, 1.0f);   // within 0.45 of the half-diagonal
  // Pixel (10, 0): centre (10.5, 0.5), 9.5 from the centre on both axes.
  const double d = fmath::sqrt(9.5 * 9.5 * 2.0);
  const double t = (d / (fmath::sqrt(800.0) * 0.5) - 0.45) / 0.65;
  const float f = 1.0f - static_cast<float>((3.0 - 2.0 * t) * (t * t)) * 0.5f;
  EXPECT_EQ(at(10, 0).r, f);
  EXPECT_EQ(at(29, 19).g, f);
  EXPECT_LT(f, 0.6f);
  EXPECT_GT(at(15, 10).r, at(10, 0).r);
}

// An 11 x 8 canvas (scale 8) with a rectangle 1.25 wide: it ends at pixel 10, and column 10 lies
// beyond it. Reaching out to the canvas's 11 / 8, column 10 darkens with the falloff of the same
// rectangle (centre (5, 4), half-diagonal sqrt(164) / 2): at (10, 4) d / rad = 0.8625, t = 0.6346,
// s = 0.6970, f = 0.6515 at strength 0.5; at the corner (10, 0) d / rad = 1.018, t clamps near
// 0.874, f = 0.5218. Inside the rectangle the pixels are those of the plain call.
TEST(PostPasses, VignetteReachesPastItsRectangleWithTheSameFalloff) {
  const CanvasRect rect{0.0, 0.0, 1.25, 1.0};
  Canvas plain(11, 8, Rgb{1, 1, 1});
  vignette(plain, rect, 0.5f);
  Canvas reached(11, 8, Rgb{1, 1, 1});
  vignette(reached, rect, 0.5f, CanvasRect{0.0, 0.0, 11.0 / 8.0, 1.0});
  const auto at = [](const Canvas& c, std::uint64_t x, std::uint64_t y) {
    return c.colour[y * c.width + x].r;
  };
  EXPECT_EQ(at(plain, 10, 4), 1.0f);  // beyond the rectangle, untouched by the plain call
  EXPECT_NEAR(at(reached, 10, 4), 0.65148, 1e-5);
  EXPECT_NEAR(at(reached, 10, 0), 0.52180, 1e-5);
  EXPECT_NEAR(at(reached, 9, 4), 0.82720, 1e-5);
  for (std::uint64_t y = 0; y < 8; ++y) {
    for (std::uint64_t x = 0; x < 10; ++x) EXPECT_EQ(at(reached, x, y), at(plain, x, y)) << x;
  }
}

TEST(PostPasses, PaperTextureFollowsTheNoiseWithoutHalfPixelOffset) {
  Canvas c(64, 48, Rgb{0.5f, 0.25f, 1.0f});
  const std::uint64_t seed = 0xDEADBEEF;
  paper_texture(c, 0.2f, seed);
  // At the origin every noise sits on a lattice point and is zero.
  EXPECT_EQ(c.colour[0].r, 0.5f);
  // Pixel (13, 7) recomputed from the noise function itself.
  const double X = 13.0 / 48.0, Y = 7.0 / 48.0;
  const double bx = 7.0 * X, by = 7.0 * Y;
  const double fbm =
      ((0.5 * seeds::gradient_noise(bx, by, seed) +
        0.25 * seeds::gradient_noise(bx * 2.03, by * 2.03, seed + 40503)) +
       0.125 * seeds::gradient_noise(bx * (2.03 * 2.03), by * (2.03 * 2.03), seed + 81006)) /
      0.875;
  const double fibre = seeds::gradient_noise(220.0 * X, 26.0 * Y, seed ^ 0xF1B2);
  const double fine = seeds::gradient_noise(900.0 * X, 900.0 * Y, seed ^ 0x7007);
  const float factor = ((0.55f * static_cast<float>(fbm) + 0.22f * static_cast<float>(fibre)) +
                        0.12f * static_cast<float>(fine)) *
                           0.2f +
                       1.0f;
  const Rgb p = c.colour[7 * 64 + 13];
  EXPECT_EQ(p.r, 0.5f * factor);
  EXPECT_EQ(p.g, 0.25f * factor);
  EXPECT_EQ(p.b, 1.0f * factor);
  EXPECT_NE(factor, 1.0f);
  Canvas other(64, 48, Rgb{0.5f, 0.25f, 1.0f});
  paper_texture(other, 0.2f, seed + 1);
  EXPECT_FALSE(same_bits(other.colour, c.colour));
}

struct BloomLayoutCase {
  std::uint64_t w, h;
  double pixel_radius;
  BloomLayout want;
};

TEST(PostPasses, BloomCellsAndBlurRadius) {
  const BloomLayoutCase cases[] = {
      {1500, 1875, 150.0, {16, 94, 118, 9}},    {1500, 1875, 18.0, {3, 500, 625, 6}},
      {1500, 1875, 5.9, {1, 1500, 1875, 5}},    {1500, 1875, 0.5, {1, 1500, 1875, 1}},
      {1500, 1875, 6000.0, {16, 94, 118, 375}}, {1500, 1875, -3.0, {1, 1500, 1875, 1}},
  };
  const Canvas c(1500, 1875, Rgb{});
  for (const auto& k : cases) {
    ASSERT_EQ(c.width, k.w);
    ASSERT_EQ(c.height, k.h);
    const BloomLayout got = bloom_layout(c, k.pixel_radius / c.scale);
    EXPECT_EQ(got.cell, k.want.cell) << k.pixel_radius;
    EXPECT_EQ(got.grid_width, k.want.grid_width) << k.pixel_radius;
    EXPECT_EQ(got.grid_height, k.want.grid_height) << k.pixel_radius;
    EXPECT_EQ(got.blur_radius, k.want.blur_radius) << k.pixel_radius;
  }
}

TEST(PostPasses, BloomBelowThresholdStillRewritesEveryPixelAsAScreenOfZero) {
  Canvas original = patterned_canvas(50, 30);
  for (Rgb& p : original.colour) p = {p.r * 0.75f, p.g * 0.75f, p.b * 0.75f};
  Canvas c = original;
  // Threshold 1 divides by 0.001, and no pixel here has a luminance above 1.
  bloom(c, 0.2, 0.8f, 1.0f);
  for (std::size_t i = 0; i < c.colour.size(); ++i) {
    const Rgb& o = original.colour[i];
    const Rgb want{1.0f - (1.0f - 0.0f) * (1.0f - o.r), 1.0f - (1.0f - 0.0f) * (1.0f - o.g),
                   1.0f - (1.0f - 0.0f) * (1.0f - o.b)};
    ASSERT_EQ(c.colour[i], want) << i;
  }
}

TEST(PostPasses, BloomOfAUniformCanvasStaysUniformUpToThePartialLastCells) {
  // 1500 pixels wide with 16-pixel cells: the last column of cells covers 12 pixels and must be
  // averaged over those 12, else the right edge would come out darker.
  Canvas c(1500, 40, Rgb{0.5f, 0.5f, 0.5f});
  bloom(c, 150.0 / 40.0, 1.0f, 0.0f);
  const float lum = (0.2126f * 0.5f + 0.7152f * 0.5f) + 0.0722f * 0.5f;
  const float want = 1.0f - (1.0f - lum * 0.5f) * 0.5f;
  for (std::size_t i = 0; i < c.colour.size(); ++i) ASSERT_NEAR(c.colour[i].g, want, 1e-5f) << i;
}

TEST(PostPasses, BloomSpreadsABrightSpotSymmetricallyAndCapsItsLight) {
  Canvas c(33, 33, Rgb{0, 0, 0});
  c.colour[16 * 33 + 16] = {4.0f, 4.0f, 4.0f};
  bloom(c, 3.0 / 33.0, 4.0f, 0.5f);
  auto at = [&](int x, int y) {
    return c.colour[static_cast<std::size_t>(y) * 33 + static_cast<std::size_t>(x)].r;
  };
  EXPECT_GT(at(18, 16), 0.0f);
  EXPECT_NEAR(at(18, 16), at(14, 16), 1e-6f);
  EXPECT_NEAR(at(16, 18), at(16, 14), 1e-6f);
  EXPECT_GT(at(17, 16), at(19, 16));
  EXPECT_EQ(at(0, 0), 0.0f);
  // The added light is capped at 1 before the screen: 1 - (1 - 1) x (1 - 4) is exactly 1, while
  // an uncapped v above 1 would pull the spot below 1.
  EXPECT_EQ(at(16, 16), 1.0f);
}

TEST(PostPasses, OneWorkerAndManyGiveBitIdenticalCanvases) {
  const Canvas original = patterned_canvas(301, 173);
  const std::function<void(Canvas&)> passes[] = {
      [](Canvas& c) { bloom(c, 0.05, 0.7f, 0.3f); },
      [](Canvas& c) { bloom(c, 0.01, 0.7f, 0.3f); },
      [](Canvas& c) { paper_texture(c, 0.05f, 99); },
      [](Canvas& c) {
        vignette(c, CanvasRect{0.1, 0.1, 1.6, 0.9}, 0.18f);
      },
  };
  for (const auto& pass : passes) {
    Canvas one = original;
    Canvas many = original;
    platform::pool::with_workers(1, [&] { pass(one); });
    platform::pool::with_workers(8, [&] { pass(many); });
    EXPECT_TRUE(same_bits(one.colour, many.colour));
    EXPECT_FALSE(same_bits(one.colour, original.colour));
  }
}

// ---- to_rgb8 ----------------------------------------------------------------------------------

std::vector<int> byte_histogram(const Rgb8Image& img) {
  std::vector<int> h(256, 0);
  for (std::uint8_t b : img.bytes) ++h[b];
  return h;
}

struct RangeCase {
  float value, amount;
  int lo, hi;
};

TEST(ToRgb8, GrainAndDitherStayWithinTheirRange) {
  const RangeCase cases[] = {
      {0.0f, OUTPUT_GRAIN, 0, 3},  {1.0f, OUTPUT_GRAIN, 252, 255}, {0.5f, 0.0f, 127, 128},
      {-5.0f, OUTPUT_GRAIN, 0, 0}, {7.0f, OUTPUT_GRAIN, 255, 255}, {0.5f, OUTPUT_GRAIN, 124, 131},
  };
  for (const auto& k : cases) {
    const Canvas c(120, 90, Rgb{k.value, k.value, k.value});
    const Rgb8Image img = to_rgb8(c, k.amount, 0x1234 ^ OUTPUT_GRAIN_SALT);
    const auto h = byte_histogram(img);
    for (int b = 0; b < 256; ++b) {
      if (b < k.lo || b > k.hi) {
        EXPECT_EQ(h[static_cast<std::size_t>(b)], 0) << k.value << " byte " << b;
      }
    }
    // Both ends of the range are reached.
    EXPECT_GT(h[static_cast<std::size_t>(k.lo)], 0) << k.value;
    EXPECT_GT(h[static_cast<std::size_t>(k.hi)], 0) << k.value;
  }
}

TEST(ToRgb8, AddsTheSameOffsetToAllThreeChannelsAndZeroForNaN) {
  Canvas c(64, 64, Rgb{0.25f, 0.25f, 0.25f});
  c.colour[5].g = std::bit_cast<float>(0x7FC00000u);
  const Rgb8Image img = to_rgb8(c, OUTPUT_GRAIN, 7);
  for (std::size_t i = 0; i < c.pixel_count(); ++i) {
    if (i == 5) continue;
    ASSERT_EQ(img.bytes[3 * i], img.bytes[3 * i + 1]);
    ASSERT_EQ(img.bytes[3 * i], img.bytes[3 * i + 2]);
  }
  EXPECT_EQ(img.bytes[3 * 5 + 1], 0);
  EXPECT_EQ(img.bytes[3 * 5], img.bytes[3 * 5 + 2]);
}

// Values whose byte no grain or dither can move, in every channel position of rows that run
// through whole blocks of sixteen channels, a partial block and a second run of pixels.
TEST(ToRgb8, OutOfRangeInfiniteAndNaNChannelsGiveTheirFixedBytes) {
  struct Fixed {
    float value;
    std::uint8_t byte;
  };
  const Fixed fixed[] = {
      {std::bit_cast<float>(0x7FC00000u), 0},
      {std::bit_cast<float>(0xFFC00001u), 0},
      {std::bit_cast<float>(0x7F800000u), 255},
      {std::bit_cast<float>(0xFF800000u), 0},
      {2.0f, 255},
      {-1.0f, 0},
      {1e30f, 255},
      {-1e30f, 0},
      {1.05f, 255},
      {-0.05f, 0},
      {std::bit_cast<float>(0x7F7FFFFFu), 255},
  };
  constexpr std::size_t kinds = std::size(fixed);
  for (const std::uint64_t width : {std::uint64_t{5}, std::uint64_t{300}}) {
    Canvas c(width, 3, Rgb{});
    auto* channels = reinterpret_cast<float*>(c.colour.data());
    for (std::size_t k = 0; k < 3 * c.pixel_count(); ++k) channels[k] = fixed[k % kinds].value;
    const Rgb8Image img = to_rgb8(c, OUTPUT_GRAIN, 99);
    for (std::size_t k = 0; k < img.bytes.size(); ++k) {
      ASSERT_EQ(img.bytes[k], fixed[k % kinds].byte) << "width " << width << " channel " << k;
    }
  }
}

TEST(ToRgb8, SizeAndSeedBehaviour) {
  const Canvas big(1500, 1875, Rgb{0.3f, 0.6f, 0.9f});
  const Rgb8Image img = to_rgb8(big, OUTPUT_GRAIN, 42);
  EXPECT_EQ(img.bytes.size(), 8'437'500u);
  EXPECT_EQ(img.width, 1500u);
  EXPECT_EQ(img.height, 1875u);
  const Rgb8Image again = to_rgb8(big, OUTPUT_GRAIN, 42);
  EXPECT_EQ(img.bytes, again.bytes);
  const Rgb8Image other = to_rgb8(big, OUTPUT_GRAIN, 43);
  EXPECT_NE(img.bytes, other.bytes);
  double mean_a = 0, mean_b = 0;
  for (std::size_t i = 0; i < img.bytes.size(); ++i) {
    mean_a += img.bytes[i];
    mean_b += other.bytes[i];
  }
  EXPECT_NEAR(mean_a / static_cast<double>(img.bytes.size()),
              mean_b / static_cast<double>(img.bytes.size()), 0.01);
}

TEST(ToRgb8, OneWorkerAndManyGiveTheSameBytes) {
  const Canvas c = patterned_canvas(333, 97);
  Rgb8Image one, many;
  platform::pool::with_workers(1, [&] { one = to_rgb8(c, OUTPUT_GRAIN, 5); });
  platform::pool::with_workers(8, [&] { many = to_rgb8(c, OUTPUT_GRAIN, 5); });
  EXPECT_EQ(one.bytes, many.bytes);
}

}  // namespace
}  // namespace morvale::render