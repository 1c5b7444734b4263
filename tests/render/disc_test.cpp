/*
 * Tests draw_disc, splat_point and the Canvas dot and ring marks, drawing white ink over black and
 * reading the red channel back as coverage. draw_disc takes pixel coordinates with pixel centres
 * at half-integers and ramps from full to none over one pixel around each radius. Splats share one
 * weight bilinearly among up to four pixels. dot and ring take canvas units, scaled by the canvas
 * scale, and turn marks thinner than a pixel into fainter ink of matching area or width.
 * Off-canvas or NaN input must leave every pixel untouched, and the same calls on two canvases
 * must give identical bits.
 */
#include "render/disc.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fmath/fmath.hpp"
#include "render/test_support.hpp"

namespace morvale::render {
namespace {

using test::red_at;
using test::white;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// True when every pixel still equals the black background.
bool untouched(const Canvas& c) {
  for (const Rgb& p : c.colour)
    if (!(p == Rgb{})) return false;
  return true;
}

TEST(DrawDisc, RadiusTwoOnAPixelCentreRampsOverOnePixel) {
  Canvas c(11, 11, Rgb{});
  draw_disc(c, 5.5, 5.5, 0.0, 2.0, white());
  for (std::uint64_t y = 0; y < 11; ++y) {
    for (std::uint64_t x = 0; x < 11; ++x) {
      // Measured from pixel (5, 5)'s index rather than the centre 5.5, so d is the distance
      // between pixel centres.
      const double d = fmath::hypot(static_cast<double>(x) - 5.0, static_cast<double>(y) - 5.0);
      const float v = red_at(c, x, y);
      if (d <= 1.5) {
        EXPECT_EQ(v, 1.0f) << x << "," << y;
      }
      if (d >= 2.5) {
        EXPECT_EQ(v, 0.0f) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(red_at(c, 7, 5), 0.5f);  // distance 2
  EXPECT_EQ(red_at(c, 5, 3), 0.5f);
  // Inside the ramp, coverage is radius + 0.5 − d: at d = √5 ≈ 2.236 that is about 0.264.
  EXPECT_EQ(red_at(c, 7, 6), static_cast<float>(2.5 - fmath::sqrt(5.0)));
}

// The inner edge ramps the other way, as d − inner + 0.5 clipped to [0, 1]: distance 1 gives 0,
// distance 2 gives 0.5, distance 3 gives full.
TEST(DrawDisc, AnnulusHasTheSameRampAtItsInnerEdge) {
  Canvas c(13, 13, Rgb{});
  draw_disc(c, 6.5, 6.5, 2.0, 4.0, white());
  EXPECT_EQ(red_at(c, 6, 6), 0.0f);
  EXPECT_EQ(red_at(c, 7, 6), 0.0f);   // distance 1
  EXPECT_EQ(red_at(c, 8, 6), 0.5f);   // distance 2
  EXPECT_EQ(red_at(c, 9, 6), 1.0f);   // distance 3
  EXPECT_EQ(red_at(c, 10, 6), 0.5f);  // distance 4
  EXPECT_EQ(red_at(c, 11, 6), 0.0f);
}

// Centres off the canvas, and NaN in either centre coordinate or in the outer radius, must draw
// nothing.
TEST(DrawDisc, OutsideOrNaNDrawsNothing) {
  struct Case {
    double cx, cy, inner, outer;
  };
  for (const Case& k : std::vector<Case>{{-10, 3, 0, 2},
                                         {3, 40, 0, 5},
                                         {NaN, 3, 0, 2},
                                         {3, NaN, 0, 2},
                                         {3, 3, 0, NaN},
                                         {3, 3, 1, NaN},
                                         {3, 3, NaN, NaN}}) {
    Canvas c(8, 8, Rgb{});
    draw_disc(c, k.cx, k.cy, k.inner, k.outer, white());
    EXPECT_TRUE(untouched(c)) << k.cx << " " << k.cy << " " << k.inner << " " << k.outer;
  }
}

// Centred on pixel (0, 0) with radius 3: pixel (3, 0) sits at distance 3 and gets half, and the
// parts off the canvas are skipped.
TEST(DrawDisc, PartlyOutsideDrawsOnlyItsVisiblePixels) {
  Canvas c(4, 4, Rgb{});
  draw_disc(c, 0.5, 0.5, 0.0, 3.0, white());
  EXPECT_EQ(red_at(c, 0, 0), 1.0f);
  EXPECT_EQ(red_at(c, 3, 0), 0.5f);
}

// Expected weights of the touched pixels; every other pixel must stay zero.
struct SplatCase {
  double x, y;
  std::vector<std::array<double, 3>> weights;  // x, y, weight
};

class Splat : public ::testing::TestWithParam<SplatCase> {};

TEST_P(Splat, SharesItsWeightBilinearly) {
  Canvas c(6, 5, Rgb{});
  splat_point(c, GetParam().x, GetParam().y, white());
  std::vector<float> expected(30, 0.0f);
  for (const auto& [x, y, w] : GetParam().weights)
    expected[static_cast<std::size_t>(y) * 6 + static_cast<std::size_t>(x)] = static_cast<float>(w);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_NEAR(c.colour[i].r, expected[i], 1e-6) << i;
}

// Worked example for (1.25, 1.75). x lies 0.75 of the way from centre 0.5 to centre 1.5, so
// columns 0 and 1 get 0.25 and 0.75. y splits 0.75 and 0.25 between rows 1 and 2, so (0, 1) gets
// 0.25 × 0.75 = 0.1875. Weights for pixels off the canvas are dropped, as at (−0.2, 0.5) and (6.4,
// 5.4).
INSTANTIATE_TEST_SUITE_P(
    Points, Splat,
    ::testing::Values(
        SplatCase{3.5, 2.5, {{3, 2, 1.0}}}, SplatCase{4.0, 2.5, {{3, 2, 0.5}, {4, 2, 0.5}}},
        SplatCase{-0.2, 0.5, {{0, 0, 0.3}}},
        SplatCase{1.25, 1.75, {{0, 1, 0.1875}, {1, 1, 0.5625}, {0, 2, 0.0625}, {1, 2, 0.1875}}},
        SplatCase{6.4, 5.4, {{5, 4, 0.01}}}));

// At a pixel centre the whole weight lands on one pixel. At x = 1.0 it splits evenly between
// columns 0 and 1.
TEST(SplatPoint, ExactWeightsAtAPixelCentre) {
  Canvas c(6, 5, Rgb{});
  splat_point(c, 3.5, 2.5, white());
  EXPECT_EQ(red_at(c, 3, 2), 1.0f);
  splat_point(c, 1.0, 0.5, white());
  EXPECT_EQ(red_at(c, 0, 0), 0.5f);
  EXPECT_EQ(red_at(c, 1, 0), 0.5f);
}

TEST(SplatPoint, NonFinitePositionsDrawNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  // ±1e300 are finite but far off the canvas, and must draw nothing as well.
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {NaN, 1}, {1, NaN}, {inf, 1}, {-inf, 1}, {1, inf}, {1e300, 1e300}, {-1e300, 2}}) {
    Canvas c(4, 4, Rgb{});
    splat_point(c, x, y, white());
    EXPECT_TRUE(untouched(c)) << x << " " << y;
  }
}

// At a pixel centre the neighbours get weight 0 and are skipped, so the NaN alpha reaches only the
// centre pixel.
TEST(SplatPoint, ZeroWeightsBlendNothingEvenWithNaNAlpha) {
  Canvas c(6, 5, Rgb{});
  Paint p = white();
  p.alpha = std::numeric_limits<float>::quiet_NaN();
  splat_point(c, 3.5, 2.5, p);
  EXPECT_TRUE(fmath::is_nan(red_at(c, 3, 2)));
  EXPECT_EQ(red_at(c, 4, 2), 0.0f);
  EXPECT_EQ(red_at(c, 3, 3), 0.0f);
}

TEST(CanvasDot, SubPixelDotDepositsTheInkOfItsArea) {
  Canvas c(10, 10, Rgb{});
  // 0.4/10 canvas units is 0.4 pixel on a scale-10 canvas. Its area, π × 0.4² ≈ 0.50265, is
  // deposited in the one pixel.
  c.dot(3.5 / 10, 2.5 / 10, 0.4 / 10, white());
  const double r = 0.4 / 10 * 10;
  EXPECT_EQ(red_at(c, 3, 2), static_cast<float>((fmath::PI * r) * r));
  EXPECT_NEAR(red_at(c, 3, 2), 0.50265, 1e-5);
}

// At half a pixel the dot is drawn as a disc at the paint's own alpha, here 0.5, and its neighbour
// stays empty.
TEST(CanvasDot, HalfPixelDotIsADisc) {
  Canvas c(10, 10, Rgb{});
  Paint p = white();
  p.alpha = 0.5f;
  c.dot(3.5 / 10, 2.5 / 10, 0.5 / 10, p);
  EXPECT_EQ(red_at(c, 3, 2), 0.5f);
  EXPECT_EQ(red_at(c, 4, 2), 0.0f);
  EXPECT_EQ(p.alpha, 0.5f);
}

TEST(CanvasDot, NegativeRadiusDepositsNoInk) {
  Canvas c(10, 10, Rgb{});
  c.dot(0.35, 0.25, -0.3, white());  // π R² would be 28 times the ink
  // A ring whose outer radius is below its zero inner radius is empty as well.
  c.ring(0.35, 0.25, 0.0, -0.3, white());
  EXPECT_TRUE(untouched(c));
}

// With no inner radius, a ring of outer radius 0.3 pixel must match a dot of that radius bit for
// bit.
TEST(CanvasRing, ThinNoInnerRingIsADot) {
  Canvas a(10, 10, Rgb{}), b(10, 10, Rgb{});
  a.ring(0.33, 0.41, 0.0, 0.03, white());
  b.dot(0.33, 0.41, 0.03, white());
  EXPECT_EQ(test::colour_bits(a), test::colour_bits(b));
  EXPECT_FALSE(untouched(a));
}

// At 0.4 pixel of thickness the ring becomes a band one pixel wide, centred on 10.2 (9.7 to 10.7),
// at alpha 0.4.
TEST(CanvasRing, SubPixelRingIsOnePixelWideAroundItsMiddle) {
  Canvas ring(32, 32, Rgb{}), reference(32, 32, Rgb{});
  ring.ring(16.0 / 32, 16.0 / 32, 10.0 / 32, 10.4 / 32, white());
  Paint p = white();
  p.alpha = 0.4f;
  draw_disc(reference, 16, 16, 9.7, 10.7, p);
  for (std::size_t i = 0; i < ring.colour.size(); ++i)
    EXPECT_NEAR(ring.colour[i].r, reference.colour[i].r, 1e-5) << i;
  EXPECT_FALSE(untouched(ring));
}

// At exactly one pixel of thickness there is no substitution: the ring matches draw_disc with the
// same radii in pixels.
TEST(CanvasRing, PixelWideRingIsDrawnUnchanged) {
  Canvas ring(32, 32, Rgb{}), reference(32, 32, Rgb{});
  ring.ring(16.0 / 32, 16.0 / 32, 10.0 / 32, 11.0 / 32, white());
  draw_disc(reference, 16, 16, 10.0, 11.0, white());
  EXPECT_EQ(test::colour_bits(ring), test::colour_bits(reference));
}

// Outer radius 9 below inner radius 10 gives a negative thickness.
TEST(CanvasRing, NegativeThicknessDrawsNothing) {
  Canvas c(32, 32, Rgb{});
  c.ring(0.5, 0.5, 10.0 / 32, 9.0 / 32, white());
  EXPECT_TRUE(untouched(c));
}

// Dots, rings and splats of growing size, with grain 0.5 and seed 7. Two canvases painted by the
// same calls must match bit for bit, grain included.
TEST(Marks, SameCallsOnTwoCanvasesAreBitIdentical) {
  auto paint = [](Canvas& c) {
    c.seed = 7;
    const Paint ink{Rgb{0.8f, 0.3f, 0.2f}, 0.6f, 0.5f, BlendMode::Screen};
    for (int i = 0; i < 40; ++i) {
      const double t = i * 0.025;
      c.dot(t, 1 - t, 0.002 + t * 0.05, ink);
      c.ring(1 - t, t, t * 0.02, t * 0.05 + 0.01, ink);
      splat_point(c, t * 50, t * 37, ink);
    }
  };
  Canvas a(50, 40, Rgb{0.1f, 0.1f, 0.1f}), b(50, 40, Rgb{0.1f, 0.1f, 0.1f});
  paint(a);
  paint(b);
  EXPECT_EQ(test::colour_bits(a), test::colour_bits(b));
}

}  // namespace
}  // namespace morvale::render
