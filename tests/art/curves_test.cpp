/*
 * Tests the geometry and paint helpers the painters use. curve_points samples a cubic Bezier into
 * steps + 1 points, and arc_points builds a closed ring band by going out along the outer arc and
 * back along the inner one. Radial and linear paints give a colour and an alpha for each pixel.
 * Exact expected points check the arithmetic bit for bit, and fills on small canvases show that
 * the outputs work with render's polygon fill.
 */
#include "art/curves.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "fmath/fmath.hpp"
#include "render/fill.hpp"

namespace morvale::art {
namespace {

TEST(CurvePoints, SamplesNPlusOnePointsFromStartToEnd) {
  const render::Point p0{0.1, 0.9}, p1{0.3, 0.2}, p2{0.7, 0.1}, p3{0.95, 0.6};
  const std::vector<render::Point> pts = curve_points(p0, p1, p2, p3, 48);
  ASSERT_EQ(pts.size(), 49u);
  // The capacity check shows that the vector is sized exactly once for its steps + 1 points.
  EXPECT_EQ(pts.capacity(), 49u);
  EXPECT_EQ(pts.front(), p0);
  EXPECT_EQ(pts.back(), p3);
}

TEST(CurvePoints, EqualControlPointsAreStillACubic) {
  // A quadratic through (1, 1) would reach y = 0.5 half-way; the cubic reaches 0.75.
  const std::vector<render::Point> pts = curve_points({0, 0}, {1, 1}, {1, 1}, {2, 0}, 2);
  ASSERT_EQ(pts.size(), 3u);
  // At s = 0.5 the two middle points each weigh 0.375, giving y = 0.75 and x = 0.375 + 0.375 +
  // 0.125 * 2 = 1.
  EXPECT_EQ(pts[1], (render::Point{1.0, 0.75}));
}

// Control points (0,0) (0,1) (1,1) (1,0): x = 3s^2 - 2s^3 and y = 3s(1 - s), worked by hand at
// quarter steps (every term is exact in binary).
TEST(CurvePoints, HandWorkedQuarterSteps) {
  // At s = 0.25: x = 3 * 0.0625 - 2 * 0.015625 = 0.15625 and y = 3 * 0.25 * 0.75 = 0.5625.
  EXPECT_THAT(curve_points({0, 0}, {0, 1}, {1, 1}, {1, 0}, 4),
              ::testing::ElementsAre(render::Point{0, 0}, render::Point{0.15625, 0.5625},
                                     render::Point{0.5, 0.75}, render::Point{0.84375, 0.5625},
                                     render::Point{1, 0}));
}

// Reference points of a curve whose terms round, fixed when the sums were checked term by term
// in their order (the order reaches the pixels).
TEST(CurvePoints, MatchesReferencePoints) {
  const render::Point p0{0.1, 0.2}, p1{0.35, 0.7}, p2{0.61, 0.05}, p3{0.9, 0.8};
  // The endpoints equal p0 and p3; the inner points are exact bit patterns, so any reordering of
  // the sums shows up here.
  EXPECT_THAT(curve_points(p0, p1, p2, p3, 7),
              ::testing::ElementsAre(render::Point{0x1.999999999999ap-4, 0x1.999999999999ap-3},
                                     render::Point{0x1.a99a13e206bf5p-3, 0x1.67be52196047cp-2},
                                     render::Point{0x1.44d061ebff672p-2, 0x1.a02afd765f3c2p-2},
                                     render::Point{0x1.b6cc24a936b8fp-2, 0x1.a3c01ca8f994bp-2},
                                     render::Point{0x1.158e043d42c8ap-1, 0x1.a02afd765f3c2p-2},
                                     render::Point{0x1.510de1d8e4162p-1, 0x1.c318eda3c01cbp-2},
                                     render::Point{0x1.8e1386506d62cp-1, 0x1.1d1b9d7b26106p-1},
                                     render::Point{0x1.ccccccccccccdp-1, 0x1.999999999999ap-1}));
}

TEST(CurvePoints, ZeroStepsGiveTheStartAlone) {
  EXPECT_THAT(curve_points({0.2, 0.3}, {1, 1}, {2, 2}, {3, 3}, 0),
              ::testing::ElementsAre(render::Point{0.2, 0.3}));
}

TEST(ArcPoints, OuterArcForwardThenInnerArcBack) {
  const double a0 = 0.25, a1 = 1.5;
  // Arguments are centre x and y, inner radius, outer radius, start and end angle, and steps; 4
  // steps give 5 outer points plus 5 inner points.
  const std::vector<render::Point> pts = arc_points(0.5, 0.4, 0.1, 0.3, a0, a1, 4);
  ASSERT_EQ(pts.size(), 10u);
  for (std::uint64_t j = 0; j <= 4; ++j) {
    // The angle is built with the same operations as the helper, so exact equality can be
    // expected.
    const double angle = (static_cast<double>(j) * (a1 - a0)) / 4.0 + a0;
    EXPECT_EQ(pts[j],
              (render::Point{fmath::cos(angle) * 0.3 + 0.5, fmath::sin(angle) * 0.3 + 0.4}));
    // The inner arc runs backwards, so inner angle j sits at index 9 - j.
    EXPECT_EQ(pts[9 - j],
              (render::Point{fmath::cos(angle) * 0.1 + 0.5, fmath::sin(angle) * 0.1 + 0.4}));
  }
}

TEST(ArcPoints, ZeroStepsActAsOne) {
  const auto zero = arc_points(0, 0, 1, 2, 0, 1, 0);
  // Zero steps are raised to one, giving two outer and two inner points.
  EXPECT_EQ(zero.size(), 4u);
  EXPECT_EQ(zero, arc_points(0, 0, 1, 2, 0, 1, 1));
}

TEST(ArcPoints, BackwardArcAndPieSliceFillCleanly) {
  render::Canvas c(40, 40, render::Rgb{});
  const auto backward = arc_points(0.5, 0.5, 0.2, 0.4, 1.0, -0.5, 16);
  const auto pie = arc_points(0.5, 0.5, 0.0, 0.4, 2.0, 3.0, 8);
  // With 8 steps the pie has 18 points; an inner radius of 0 puts all nine inner points (indices 9
  // to 17) on the centre.
  EXPECT_THAT(std::vector<render::Point>(pie.begin() + 9, pie.end()),
              ::testing::Each(render::Point{0.5, 0.5}));
  render::fill_polygon(c, backward, render::BlendMode::Normal,
                       render::solid_paint(render::Rgb{1, 1, 1}, 1), 0.0f);
  // The band's middle radius at angle 0.25, and the centre left empty.
  EXPECT_EQ(c.colour[static_cast<std::size_t>(20 + 12 * fmath::sin(0.25)) * 40 +
                     static_cast<std::size_t>(20 + 12 * fmath::cos(0.25))]
                .r,
            1.0f);
  EXPECT_EQ(c.colour[20 * 40 + 20].r, 0.0f);
}

TEST(RadialFalloffPaint, FullAlphaInsideAndFortyFivePercentOutside) {
  const render::Rgb colour{0.2f, 0.4f, 0.6f};
  // Distances are in canvas units, pixel divided by the scale of 100: inside 0.1 alpha is full,
  // beyond 0.3 it falls by 55 percent, and between them it falls linearly.
  const RadialFalloffPaint paint = radial_falloff_paint(100, 0.5, 0.5, 0.1, 0.3, colour, 0.8f);
  const render::PaintSample centre = paint(50, 50);
  EXPECT_EQ(centre.colour, colour);
  EXPECT_EQ(centre.alpha, 0.8f);
  EXPECT_EQ(paint(50, 55).alpha, 0.8f);                   // d = 0.05 < r0
  EXPECT_EQ(paint(90, 50).alpha, (1.0f - 0.55f) * 0.8f);  // d = 0.4 > r1
  EXPECT_EQ(paint(50, 100).alpha, (1.0f - 0.55f) * 0.8f);
  const float t = static_cast<float>((0.2 - 0.1) / (0.3 - 0.1));
  // Pixel (70, 50) is 0.2 from the centre, so t = 0.5 and alpha = (1 - 0.275) * 0.8.
  EXPECT_EQ(paint(70, 50).alpha, (t * -0.55f + 1.0f) * 0.8f);
}

TEST(LinearGradientPaint, QuadraticFromTopToBottom) {
  const render::Rgb c0{0.25f, 0.5f, 1.0f}, c1{0.75f, 0.0f, 0.5f};
  // y / 200 below 0.2 gives c0 and above 0.6 gives c1; at y = 80, v = 0.4, t = 0.5 and the colour
  // is mixed by t squared, 0.25.
  const LinearGradientPaint paint = linear_gradient_paint(200, 0.2, 0.6, c0, c1);
  EXPECT_EQ(paint(3, 10).colour, c0);
  EXPECT_EQ(paint(3, 190).colour, c1);
  const render::PaintSample mid = paint(17, 80);
  EXPECT_EQ(mid.colour,
            (render::Rgb{0.25f + 0.25f * 0.5f, 0.5f + 0.25f * -0.5f, 1.0f + 0.25f * -0.5f}));
  EXPECT_EQ(mid.alpha, 1.0f);
  EXPECT_EQ(paint(199, 80).colour, mid.colour);  // x plays no part
}

TEST(GradientSources, FillLikeAnyColourSource) {
  render::Canvas c(20, 20, render::Rgb{});
  const std::vector<std::vector<render::Point>> square{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  render::fill_polygons(
      c, square, render::BlendMode::Normal,
      linear_gradient_paint(c.scale, 0, 1, render::Rgb{0, 0, 0}, render::Rgb{1, 1, 1}), 0.0f);
  EXPECT_LT(c.colour[2 * 20].r, c.colour[18 * 20].r);
  // Row 2 is darker than row 18, and the two ends of row 2 match because the gradient depends only
  // on y.
  EXPECT_EQ(c.colour[2 * 20].r, c.colour[2 * 20 + 19].r);
}

}  // namespace
}  // namespace morvale::art
