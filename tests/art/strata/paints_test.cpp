/*
 * Checks three of the paint helpers used by the strata style by sampling them at pixel positions:
 * a fade whose alpha drops downward, a two-colour gradient across a band, and points spaced evenly
 * around a circle. The geometry is given as fractions of a scale of 100, so the expected pixel
 * rows follow directly from it.
 */
#include "strata/paints.hpp"

#include <gtest/gtest.h>

namespace morvale::art {
namespace {

TEST(StrataFadeDown, FullAtTheTopQuadraticToNothingAtTheFoot) {
  // Scale 100: the fade runs from pixel row 10 to row 30.
  const FadeDownPaint fade = fade_down_paint(100.0, 0.1, 0.2, render::Rgb{0.2f, 0.4f, 0.6f}, 0.8f);
  // Between rows 10 and 30, alpha is 0.8 times the square of the fraction still to go. At row 20
  // that is 0.8 · 0.5² = 0.2; at row 25 it is 0.8 · 0.25² = 0.05.
  const std::pair<double, float> cases[] = {{0.0, 0.8f},   {10.0, 0.8f}, {20.0, 0.2f},
                                            {25.0, 0.05f}, {30.0, 0.0f}, {90.0, 0.0f}};
  for (const auto& [y, alpha] : cases) {
    const render::PaintSample s = fade(55.0, y);
    EXPECT_FLOAT_EQ(s.alpha, alpha) << y;
    EXPECT_EQ(s.colour, (render::Rgb{0.2f, 0.4f, 0.6f}));
  }
}

TEST(StrataBandGradient, TopColourAtTheTopEdgeBottomColourAtTheBottom) {
  // Circle of radius 0.2 around height 0.5 at scale 100: rows 30 to 70.
  const BandGradientPaint band = band_gradient_paint(100.0, 0.5, 0.2, render::Rgb{1.0f, 0.0f, 0.2f},
                                                     render::Rgb{0.0f, 0.0f, 1.0f});
  // Colour mixes linearly over rows 30 to 70 and holds beyond them. At row 40, a quarter of the
  // way, red is 0.75 and blue is 0.2 + 0.25 · 0.8 = 0.4. Alpha stays at 0.92.
  const struct {
    double y;
    render::Rgb colour;
  } cases[] = {{10.0, {1.0f, 0.0f, 0.2f}}, {30.0, {1.0f, 0.0f, 0.2f}}, {40.0, {0.75f, 0.0f, 0.4f}},
               {50.0, {0.5f, 0.0f, 0.6f}}, {70.0, {0.0f, 0.0f, 1.0f}}, {99.0, {0.0f, 0.0f, 1.0f}}};
  for (const auto& c : cases) {
    const render::PaintSample s = band(3.0, c.y);
    EXPECT_FLOAT_EQ(s.colour.r, c.colour.r) << c.y;
    EXPECT_FLOAT_EQ(s.colour.b, c.colour.b) << c.y;
    EXPECT_EQ(s.colour.g, 0.0f);
    EXPECT_EQ(s.alpha, 0.92f);
  }
}

TEST(StrataCircle, PointsRunClockwiseFromTheRight) {
  // Read as count, centre x, centre y, radius. Four points of radius 3 around (1, 2) start on the
  // right and step a quarter turn toward larger y, which is clockwise with y pointing down.
  const std::vector<render::Point> p = circle_points(4, 1.0, 2.0, 3.0);
  ASSERT_EQ(p.size(), 4u);
  const render::Point expected[] = {{4.0, 2.0}, {1.0, 5.0}, {-2.0, 2.0}, {1.0, -1.0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(p[i].x, expected[i].x, 1e-12) << i;
    EXPECT_NEAR(p[i].y, expected[i].y, 1e-12) << i;
  }
  EXPECT_EQ(circle_points(160, 0.5, 0.5, 0.1).size(), 160u);
  // A count of zero yields an empty list.
  EXPECT_TRUE(circle_points(0, 0.5, 0.5, 0.1).empty());
}

}  // namespace
}  // namespace morvale::art
