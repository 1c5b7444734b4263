/*
 * Checks that draw_discs_by_rows leaves exactly the pixels that one draw_disc call per radius, in
 * list order, leaves on the same patterned canvas. It covers centres inside, beside and far off
 * the canvas, a NaN radius, and two paints with different blend modes.
 */
#include "strata/row_discs.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "render/disc.hpp"

namespace morvale::art {
namespace {

render::Canvas patterned() {
  render::Canvas c(90, 70, render::Rgb{0.2f, 0.3f, 0.4f});
  for (std::size_t i = 0; i < c.colour.size(); ++i) {
    // Consecutive indices differ by 40503 mod 997 = 623, so adjacent pixels never share a value
    // and any blending mismatch shows up.
    const float v = static_cast<float>((i * 40503u) % 997) / 997.0f;
    c.colour[i] = render::Rgb{v, 0.5f * v, 1.0f - v};
  }
  c.seed = 0x77;
  return c;
}

TEST(StrataRowDiscs, SamePixelsAsOneDrawDiscPerRadius) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double cx, cy;
    std::vector<double> radii;
  } cases[] = {
      {45.3, 30.7, {3.0, 7.5, 12.25, 20.0, 31.0}},  // growing, partly off the canvas
      {-10.0, 80.0, {25.0, 40.0}},                  // centre outside
      {20.0, 20.0, {5.0, nan, 9.0}},                // a NaN radius draws nothing
      {200.0, 200.0, {10.0}},                       // wholly outside
  };
  for (const auto& c : cases) {
    for (const render::Paint& paint :
         {render::Paint{render::Rgb{0.9f, 0.6f, 0.1f}, 0.016f, 0.0f, render::BlendMode::Normal},
          render::Paint{render::Rgb{0.1f, 0.6f, 0.9f}, 0.3f, 0.1f, render::BlendMode::Screen}}) {
      render::Canvas expected = patterned();
      for (double r : c.radii) render::draw_disc(expected, c.cx, c.cy, 0.0, r, paint);
      render::Canvas got = patterned();
      draw_discs_by_rows(got, c.cx, c.cy, c.radii, paint);
      // Exact equality: any rounding difference between the two paths fails.
      EXPECT_TRUE(got.colour == expected.colour) << c.cx << " " << c.cy;
    }
  }
}

}  // namespace
}  // namespace morvale::art
