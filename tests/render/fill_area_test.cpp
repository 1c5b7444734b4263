// The filler's coverage against areas computed independently: exact triangles whose edges
// cross one, two, three or four cells per row, and random star-shaped polygons clipped to each
// pixel square.
#include <gtest/gtest.h>

#include <vector>

#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "render/fill.hpp"
#include "render/test_support.hpp"

namespace morvale::render {
namespace {

struct SlopeCase {
  double run;  // pixels the slanted edge crosses in its one row
};

class SlantedEdge : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(SlantedEdge, CoverageIsTheAreaUnderTheEdgeInEachCell) {
  // Triangle (0, 1), (run, 1), (run, 2) in pixels: in column k the area is (2k + 1) / (2 run).
  const double run = GetParam().run;
  Canvas c(8, 4, Rgb{});
  const double s = c.scale;
  // fill_polygon takes canvas units, so pixel positions are divided by the scale, 4 here (the
  // short side).
  const std::vector<Point> tri{{0, 1 / s}, {run / s, 1 / s}, {run / s, 2 / s}};
  fill_polygon(c, tri, BlendMode::Normal, solid_paint(Rgb{1, 1, 1}, 1), 0.0f);
  for (int k = 0; k < 8; ++k) {
    // For run 4, column 1 expects (2 + 1)/8 = 0.375. Columns at or past run lie outside the
    // triangle, and the check below expects 0 there.
    const double expected = k < run ? (2.0 * k + 1) / (2 * run) : 1.0;
    EXPECT_NEAR(test::red_at(c, k, 1), k < run ? expected : 0.0, 2e-6) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SlantedEdge,
                         ::testing::Values(SlopeCase{1}, SlopeCase{2}, SlopeCase{3}, SlopeCase{4},
                                           SlopeCase{7}));

// With run 4 every value is a multiple of 1/8 and exact in float, so the comparison can be exact.
TEST(SlantedEdge, FourCellRunIsExact) {
  Canvas c(8, 4, Rgb{});
  const double s = c.scale;
  fill_polygon(c, std::vector<Point>{{0, 1 / s}, {4 / s, 1 / s}, {4 / s, 2 / s}}, BlendMode::Normal,
               solid_paint(Rgb{1, 1, 1}, 1), 0.0f);
  EXPECT_EQ(test::red_at(c, 0, 1), 0.125f);
  EXPECT_EQ(test::red_at(c, 1, 1), 0.375f);
  EXPECT_EQ(test::red_at(c, 2, 1), 0.625f);
  EXPECT_EQ(test::red_at(c, 3, 1), 0.875f);
}

// Area of polygon ∩ [x0, x0 + 1] × [y0, y0 + 1] by clipping against the four sides.
double clipped_area(std::vector<Point> poly, double x0, double y0) {
  // Clips poly against one side at a time: it keeps inside vertices and adds the crossing point
  // wherever an edge enters or leaves, replacing poly each pass.
  auto clip = [&](auto inside, auto cross) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    poly = out;
  };
  auto at_x = [](double x) {
    // Called only for an edge with its ends on opposite sides of x, so b.x ≠ a.x.
    return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  auto at_y = [](double y) {
    return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  clip([&](Point p) { return p.x >= x0; }, at_x(x0));
  clip([&](Point p) { return p.x <= x0 + 1; }, at_x(x0 + 1));
  clip([&](Point p) { return p.y >= y0; }, at_y(y0));
  clip([&](Point p) { return p.y <= y0 + 1; }, at_y(y0 + 1));
  // Shoelace sum. It is twice the signed area, whose sign depends on winding, hence the abs.
  double twice = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point a = poly[i], b = poly[(i + 1) % poly.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return fmath::abs(twice) / 2;
}

TEST(FillArea, RandomStarPolygonsMatchTheirClippedAreas) {
  constexpr std::uint64_t W = 20, H = 16;  // polygons stay inside: no border bending
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    std::uint64_t state = seed * 7919;
    auto unit = [&] {
      // The top 53 bits scaled by 2⁻⁵³ give a double in [0, 1).
      return static_cast<double>(platform::splitmix64(state++) >> 11) * 0x1.0p-53;
    };
    // Centres in [5, 15) × [5, 11) and radii below 4.9 keep every vertex inside the 20 × 16 pixel
    // canvas.
    const double cx = 5 + unit() * 10, cy = 5 + unit() * 6;
    const int n = 3 + static_cast<int>(unit() * 10);
    std::vector<Point> px, units;
    for (int k = 0; k < n; ++k) {
      // Angles rise with k, each jittered by under 0.8 of a step, so the polygon is star-shaped
      // around its centre and never crosses itself.
      const double a = fmath::TAU * (k + unit() * 0.8) / n;
      const double r = 0.5 + unit() * 4.4;
      px.push_back({cx + fmath::cos(a) * r, cy + fmath::sin(a) * r});
      // Canvas units are pixels over 16, the scale of a 20 × 16 canvas.
      units.push_back({px.back().x / 16.0, px.back().y / 16.0});
    }
    Canvas c(W, H, Rgb{});
    fill_polygon(c, units, BlendMode::Normal, solid_paint(Rgb{1, 1, 1}, 1), 0.0f);
    for (std::uint64_t y = 0; y < H; ++y) {
      for (std::uint64_t x = 0; x < W; ++x) {
        const double area = clipped_area(px, static_cast<double>(x), static_cast<double>(y));
        // Coverage of 0.0005 or less leaves a pixel unblended, so slivers that small are expected
        // as zero.
        const double expected = area > 0.0005 ? area : 0.0;
        ASSERT_NEAR(test::red_at(c, x, y), expected, 2e-4)
            << "seed " << seed << " pixel " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace morvale::render
