/*
 * Tests how a 256-entry strata profile becomes a ridge outline, and how that outline is filled.
 * ridge_outline places one sample per entry across the frame's x range and lifts it above the
 * baseline by the scaled value, capped at 14 steps. It joins neighbours with Catmull-Rom segments
 * sampled at thirds and adds a foot on the baseline at each end, giving 1 + 3 · 255 + 2 = 768
 * points. plain_outline restates this so results can be compared bit for bit. ridge_top returns
 * the smallest y, which is the highest point, and fill_polygon_twice is checked against two
 * separate fills.
 */
#include "strata/ridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "art/curves.hpp"
#include "fmath/fmath.hpp"
#include "render/fill.hpp"

namespace morvale::art {
namespace {

// x runs from 0.2 to 0.8, the amplitude is 1 and the step 0.01, so heights cap at 0.14.
const RidgeFrame FRAME{0.2, 0.8, 1.0, 0.01, 0.002};

// The centre of the b-th of 256 equal cells between 0.2 and 0.8.
double sample_x(std::size_t b) { return 0.2 + (static_cast<double>(b) + 0.5) * 0.6 / 256.0; }

TEST(StrataRidge, OutlineRunsFootToFootThroughEverySample) {
  StrataProfile p{};
  // The heights vary but all stay below the 0.14 cap, so each sample sits at its exact value.
  for (std::size_t b = 0; b < 256; ++b) p[b] = 0.0001 * static_cast<double>(b % 17);
  std::vector<render::Point> out;
  ridge_outline(p, 0.5, FRAME, out);
  ASSERT_EQ(out.size(), RIDGE_OUTLINE_POINTS);
  // Feet 4 % of the sample width beyond the ends, on the baseline.
  EXPECT_NEAR(out.front().x, 0.2 - 0.024, 1e-15);
  EXPECT_NEAR(out.back().x, 0.8 + 0.024, 1e-15);
  EXPECT_EQ(out.front().y, 0.5);
  EXPECT_EQ(out.back().y, 0.5);
  // The curve passes through each sample (t = 0 of each segment, and the last one itself).
  for (std::size_t b = 0; b < 256; ++b) {
    // Sample b is the first point of segment b, at 1 + 3b after the left foot. For b = 255 it is
    // the point appended after the last segment.
    const render::Point& q = out[1 + 3 * b];
    EXPECT_NEAR(q.x, sample_x(b), 1e-15) << b;
    EXPECT_NEAR(q.y, 0.5 - p[b], 1e-15) << b;
  }
}

TEST(StrataRidge, CurveFollowsAStraightSlopeExactly) {
  StrataProfile p{};
  for (std::size_t b = 0; b < 256; ++b) p[b] = 0.001 * static_cast<double>(b);
  const RidgeFrame tall_cap{0.2, 0.8, 1.0, 1.0, 0.002};  // nothing reaches 14 steps
  std::vector<render::Point> out;
  ridge_outline(p, 0.9, tall_cap, out);
  // Away from the clamped ends Catmull-Rom reproduces a line: a third and two thirds along.
  for (std::size_t j : {10u, 100u, 200u}) {
    // Segment j's points at t = 1/3 and 2/3 sit at 2 + 3j and 3 + 3j. Samples are 0.6 / 256 apart,
    // so a third of that is 0.6 / 768.
    EXPECT_NEAR(out[2 + 3 * j].y, 0.9 - 0.001 * (static_cast<double>(j) + 1.0 / 3.0), 1e-14);
    EXPECT_NEAR(out[3 + 3 * j].y, 0.9 - 0.001 * (static_cast<double>(j) + 2.0 / 3.0), 1e-14);
    EXPECT_NEAR(out[2 + 3 * j].x, sample_x(j) + 0.6 / 768.0, 1e-14);
  }
}

TEST(StrataRidge, FlatProfileLiesOnTheBaselineAndTallOnesAreCapped) {
  std::vector<render::Point> out;
  // A zero profile puts every point, feet included, on the baseline.
  ridge_outline(StrataProfile{}, 0.7, FRAME, out);
  for (const render::Point& q : out) EXPECT_EQ(q.y, 0.7);
  EXPECT_EQ(ridge_top(out), 0.7);

  StrataProfile tall{};
  tall.fill(1e9);
  tall[5] = std::numeric_limits<double>::quiet_NaN();
  tall[6] = std::numeric_limits<double>::infinity();
  // Huge, NaN and infinite heights all end at the cap, 14 · 0.01 = 0.14 above the baseline, so the
  // top is 0.56. The test relies on ridge_outline replacing out's earlier contents.
  ridge_outline(tall, 0.7, FRAME, out);
  for (std::size_t b = 0; b < 256; ++b) EXPECT_NEAR(out[1 + 3 * b].y, 0.7 - 0.14, 1e-15) << b;
  EXPECT_NEAR(ridge_top(out), 0.56, 1e-12);
}

// The outline written plainly: t = k / 3.0 and its powers computed at run time for every point,
// the coefficients for every t.
std::vector<render::Point> plain_outline(const StrataProfile& profile, double baseline,
                                         const RidgeFrame& f) {
  volatile double three = 3.0;  // keeps the divisions at run time
  // This is Catmull-Rom as 0.5 · (2p1 + t·c1 + t²·c2 + t³·c3), with each sum grouped the way the
  // bit-for-bit test needs.
  const auto catmull_rom = [](double p0, double p1, double p2, double p3, double t) {
    const double c1 = p2 - p0;
    const double c2 = (4.0 * p2 + (-5.0 * p1 + 2.0 * p0)) - p3;
    const double c3 = ((3.0 * p1 - p0) - 3.0 * p2) + p3;
    const double t2 = t * t;
    const double t3 = t * t2;
    return ((t3 * c3) + ((t2 * c2) + ((t * c1) + 2.0 * p1))) * 0.5;
  };
  std::vector<render::Point> s(256);
  for (std::size_t b = 0; b < 256; ++b) {
    s[b] = {((static_cast<double>(b) + 0.5) * (f.xr - f.xl)) * (1.0 / 256.0) + f.xl,
            baseline - fmath::min(profile[b] * f.amp, 14.0 * f.step)};
  }
  const double d = (f.xr - f.xl) * 0.04;
  std::vector<render::Point> out{{f.xl - d, baseline}};
  for (std::size_t j = 0; j < 255; ++j) {
    // At each end the missing neighbour is replaced by the end sample itself, which is why the
    // slope test checks only segments away from the ends.
    const render::Point& p0 = s[j == 0 ? 0 : j - 1];
    const render::Point& p3 = s[std::min<std::size_t>(j + 2, 255)];
    for (int k = 0; k < 3; ++k) {
      const double t = static_cast<double>(k) / three;
      out.push_back({catmull_rom(p0.x, s[j].x, s[j + 1].x, p3.x, t),
                     catmull_rom(p0.y, s[j].y, s[j + 1].y, p3.y, t)});
    }
  }
  // Each segment stops at t = 2/3, so the last sample itself closes the curve.
  out.push_back(s[255]);
  out.push_back({d + f.xr, baseline});
  return out;
}

TEST(StrataRidge, OutlineMatchesThePlainComputationBitForBit) {
  StrataProfile p{};
  for (std::size_t b = 0; b < 256; ++b)
    p[b] = 0.003 * static_cast<double>((b * 37) % 23) + 1e-7 * static_cast<double>(b);
  p[9] = std::numeric_limits<double>::quiet_NaN();
  std::vector<render::Point> got;
  ridge_outline(p, 0.61, FRAME, got);
  const std::vector<render::Point> want = plain_outline(p, 0.61, FRAME);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].x), std::bit_cast<std::uint64_t>(want[i].x)) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].y), std::bit_cast<std::uint64_t>(want[i].y)) << i;
  }
}

TEST(StrataRidge, TopIgnoresNaN) {
  const std::vector<render::Point> pts{
      {0, 0.4}, {0, std::numeric_limits<double>::quiet_NaN()}, {0, 0.3}};
  EXPECT_EQ(ridge_top(pts), 0.3);
  // Of two zeros the top is -0, as fmath::min orders them, in either order.
  for (const auto& zeros : {std::vector<render::Point>{{0, 0.0}, {0, -0.0}, {0, 0.5}},
                            std::vector<render::Point>{{0, -0.0}, {0, 0.0}}}) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ridge_top(zeros)), std::bit_cast<std::uint64_t>(-0.0));
  }
}

render::Canvas noisy_canvas() {
  render::Canvas c(96, 80, render::Rgb{0.3f, 0.5f, 0.7f});
  for (std::size_t i = 0; i < c.colour.size(); ++i) {
    // The seed is fixed so both canvases in a comparison start identical, seed included.
    const float v = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    c.colour[i] = render::Rgb{v, 1.0f - v, v * 0.5f};
  }
  c.seed = 0xABCDEF;
  return c;
}

TEST(StrataRidge, DoubleFillMatchesTwoSeparateFills) {
  std::vector<render::Point> poly;
  for (int i = 0; i < 40; ++i) {
    // The top edge is jagged, with 40 points at 11 height levels, and the shape is closed along y
    // = 0.7.
    const double x = 0.05 + 1.1 * i / 39.0;
    poly.push_back({x, 0.3 + 0.25 * ((i * 37) % 11) / 11.0});
  }
  poly.push_back({1.15, 0.7});
  poly.push_back({0.05, 0.7});
  const LinearGradientPaint mask = linear_gradient_paint(
      80.0, 0.0, 1.0, render::Rgb{0.9f, 0.9f, 0.8f}, render::Rgb{0.6f, 0.6f, 0.5f});
  const FadeDownPaint fade = fade_down_paint(80.0, 0.3, 0.4, render::Rgb{0.8f, 0.2f, 0.1f}, 0.42f);
  for (render::BlendMode mode :
       {render::BlendMode::Normal, render::BlendMode::Screen, render::BlendMode::Multiply}) {
    render::Canvas expected = noisy_canvas();
    const std::vector<std::vector<render::Point>> shapes{poly};
    // The expected result is the gradient mask drawn with Normal blending, then the fade drawn in
    // the mode under test. fill_polygon_twice must give the same pixels in one call.
    render::fill_polygons(expected, shapes, render::BlendMode::Normal, mask, 0.0f);
    render::fill_polygons(expected, shapes, mode, fade, 0.08f);
    render::Canvas got = noisy_canvas();
    fill_polygon_twice(got, poly, mask, 0.0f, fade, mode, 0.08f);
    EXPECT_TRUE(got.colour == expected.colour) << static_cast<int>(mode);
    // This rules out a pass in which neither path drew anything.
    EXPECT_FALSE(got.colour == noisy_canvas().colour);
  }
}

}  // namespace
}  // namespace morvale::art
