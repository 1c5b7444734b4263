// Malformed geometry (NaN, infinities, huge and negative values) never crashes, never writes a
// NaN into the picture when the ink is finite, and always leaves the scratch planes restored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "detail/canvas_scratch.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "render/disc.hpp"
#include "render/fill.hpp"
#include "render/stroke.hpp"

namespace morvale::render {
namespace {

class Values {
 public:
  explicit Values(std::uint64_t seed) : state_(seed) {}

  // Mostly ordinary coordinates, sometimes a hostile one.
  double next() {
    const std::uint64_t h = platform::splitmix64(state_++);
    switch (h % 16) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return std::numeric_limits<double>::infinity();
      case 2: return -std::numeric_limits<double>::infinity();
      case 3: return 1e300;
      case 4: return -1e300;
      case 5: return 1e-300;
      case 6: return static_cast<double>(h >> 40) * 1e-3;
      default: return static_cast<double>(h >> 11) * 0x1.0p-53 * 1.6 - 0.3;
    }
  }

 private:
  std::uint64_t state_;
};

// Finite pixels and restored scratch planes after a call; `what` names the call on failure.
void expect_sound(const Canvas& c, const char* what, std::uint64_t round) {
  bool finite = true;
  for (const Rgb& p : c.colour)
    finite = finite && fmath::is_finite(p.r) && fmath::is_finite(p.g) && fmath::is_finite(p.b);
  EXPECT_TRUE(finite) << what << " in round " << round;
  EXPECT_THAT(detail::CanvasScratch::stroke_cov(c), ::testing::Each(0.0f))
      << what << " in round " << round;
  EXPECT_TRUE(detail::CanvasScratch::stroke_touched(c).empty()) << what << " in round " << round;
}

TEST(HostileGeometry, EveryPrimitiveStaysSound) {
  Canvas c(23, 17, Rgb{0.5f, 0.5f, 0.5f});
  const Paint ink{Rgb{0.9f, 0.1f, 0.4f}, 0.7f, 0.5f, BlendMode::Normal};
  for (std::uint64_t round = 0; round < 300 && !HasFailure(); ++round) {
    Values v(round * 1000);
    std::vector<Point> pts;
    const std::uint64_t n = 1 + round % 9;
    for (std::uint64_t i = 0; i < n; ++i) pts.push_back({v.next(), v.next()});
    fill_polygon(c, pts, static_cast<BlendMode>(round % 4), solid_paint(ink.colour, 0.6f), 0.3f);
    expect_sound(c, "fill", round);
    stroke_polyline(c, pts, constant_width(v.next() * 5), ink);
    expect_sound(c, "stroke", round);
    auto varying = [&pts](std::uint64_t i) { return pts[i].x * 9.0; };
    stroke_polyline(c, pts, varying, ink);
    expect_sound(c, "varying stroke", round);
    draw_disc(c, v.next() * 23, v.next() * 17, v.next() * 4, v.next() * 6, ink);
    expect_sound(c, "disc", round);
    splat_point(c, v.next() * 23, v.next() * 17, ink);
    expect_sound(c, "splat", round);
    c.dot(v.next(), v.next(), v.next() * 0.2, ink);
    expect_sound(c, "dot", round);
    c.ring(v.next(), v.next(), v.next() * 0.2, v.next() * 0.3, ink);
    expect_sound(c, "ring", round);
  }
}

}  // namespace
}  // namespace morvale::render
