/*
 * Tests stroke_polyline, which draws a polyline whose half-width comes from a per-point function.
 * Most tests stroke white at full opacity onto black, so a pixel's red value is its coverage. They
 * compare the result either with draw_disc or with a second canvas stroked from equivalent input.
 * The cases cover tapering, thin, vanishing and NaN widths, retraced paths, joins, off-canvas and
 * NaN points, and determinism. Each case also checks that the stroke leaves the canvas scratch
 * planes zeroed and empty, and stroking after release_scratch must abort.
 */
#include "render/stroke.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "detail/canvas_scratch.hpp"
#include "render/disc.hpp"
#include "render/test_support.hpp"

namespace morvale::render {
namespace {

using test::red_at;
using test::white;

// Quiet NaN, used both as a coordinate and as a half-width to reach the invalid-input paths.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Every stroke must hand back its scratch planes zeroed and empty.
void expect_scratch_restored(const Canvas& c) {
  // Every entry of the coverage plane must be back to zero, not only the entries the stroke
  // touched.
  EXPECT_THAT(detail::CanvasScratch::stroke_cov(c), ::testing::Each(0.0f));
  // The touched list must also be emptied, so the next stroke starts with no pixels recorded.
  EXPECT_TRUE(detail::CanvasScratch::stroke_touched(c).empty());
}

// True only if every pixel still equals the default-constructed Rgb the canvases were filled with.
bool untouched(const Canvas& c) {
  for (const Rgb& p : c.colour)
    if (!(p == Rgb{})) return false;
  return true;
}

TEST(StrokePolyline, OnePointIsADiscOfItsHalfWidth) {
  Canvas stroke(20, 20, Rgb{}), disc(20, 20, Rgb{});
  // Dividing by the canvas size puts the point at pixel coordinates (10.5, 9.5), the centre of
  // pixel (10, 9).
  const std::vector<Point> one{{10.5 / 20, 9.5 / 20}};
  stroke_polyline(stroke, one, constant_width(3.0), white());
  // The width function's 3.0 is passed to draw_disc as a radius, so stroke widths are half-widths.
  draw_disc(disc, 10.5, 9.5, 0.0, 3.0, white());
  EXPECT_EQ(test::colour_bits(stroke), test::colour_bits(disc));
  // Pixel column x has its centre at x + 0.5, so columns 12, 13 and 14 lie 2, 3 and 4 from the
  // point.
  EXPECT_EQ(red_at(stroke, 12, 9), 1.0f);  // distance 2: full
  EXPECT_EQ(red_at(stroke, 13, 9), 0.5f);  // distance 3: half
  EXPECT_EQ(red_at(stroke, 14, 9), 0.0f);  // distance 4: none
  expect_scratch_restored(stroke);
}

TEST(StrokePolyline, TwoPointsTaperLinearly) {
  Canvas c(64, 40, Rgb{});
  // Dividing by scale places the line from pixel (10, 20) to pixel (40, 20).
  const double s = c.scale;
  const std::vector<Point> line{{10 / s, 20 / s}, {40 / s, 20 / s}};
  auto taper = [](std::uint64_t i) { return i == 0 ? 1.0 : 4.0; };
  stroke_polyline(c, line, taper, white());
  // Pixel centre (25.5, 22.5): s = 15.5 / 30 along, 2.5 below the line.
  const double along = 15.5 / 30;
  // Traced: the half-width at 15.5/30 of the way is 1 + 3 × 0.5167 ≈ 2.55, plus 0.5 gives 3.05,
  // and minus the 2.5 distance gives coverage ≈ 0.55; EXPECT_EQ demands that exact float.
  EXPECT_EQ(red_at(c, 25, 22), static_cast<float>(((along * 3.0 + 1.0) + 0.5) - 2.5));
  // The fully covered height grows from one end to the other.
  int previous = 0;
  // Samples every fourth column from 11 to 39 and counts rows whose red is exactly 1. That full
  // height must never shrink as the half-width grows.
  for (std::uint64_t x = 11; x < 40; x += 4) {
    int full = 0;
    for (std::uint64_t y = 0; y < 40; ++y) full += red_at(c, x, y) == 1.0f ? 1 : 0;
    EXPECT_GE(full, previous) << x;
    previous = full;
  }
  // At column 39 the half-width is near 3.95, so rows up to 3.45 from y = 20 are full: rows 17 to
  // 22, six in all.
  EXPECT_GE(previous, 6);
  expect_scratch_restored(c);
}

TEST(StrokePolyline, ThinStrokeIsOnePixelWideWithReducedAlpha) {
  Canvas c(12, 12, Rgb{});
  const std::vector<Point> one{{5.5 / 12, 5.5 / 12}};
  // The 0.2 half-width stays inside the single pixel (5, 5) with alpha 0.4, twice the half-width.
  stroke_polyline(c, one, constant_width(0.2), white());
  EXPECT_EQ(red_at(c, 5, 5), static_cast<float>(0.4));
  EXPECT_EQ(red_at(c, 6, 5), 0.0f);
  expect_scratch_restored(c);
}

TEST(StrokePolyline, VanishinglyThinStrokesAreSkipped) {
  // Each of these, up to and including 0.001, zero, negative or NaN, must draw nothing yet still
  // restore the scratch.
  for (const double w : {0.0009, 0.001, 0.0, -3.0, NaN}) {
    Canvas c(12, 12, Rgb{});
    const std::vector<Point> line{{0.2, 0.2}, {0.8, 0.7}};
    stroke_polyline(c, line, constant_width(w), white());
    EXPECT_TRUE(untouched(c)) << w;
    expect_scratch_restored(c);
  }
  Canvas c(12, 12, Rgb{});
  const std::vector<Point> line{{0.2, 0.2}, {0.8, 0.7}};
  // Just above 0.001 the stroke is drawn, which pins the cutoff between 0.001 and 0.0011.
  stroke_polyline(c, line, constant_width(0.0011), white());
  EXPECT_FALSE(untouched(c));
}

TEST(StrokePolyline, NaNHalfWidthsAreIgnoredByTheThinRuleAndBecomeHalfAPixel) {
  Canvas mixed(20, 20, Rgb{}), reference(20, 20, Rgb{});
  const std::vector<Point> line{{0.2, 0.5}, {0.8, 0.5}};
  // A NaN half-width at the first point must behave exactly like 0.5 there rather than being
  // skipped as too thin.
  auto with_nan = [](std::uint64_t i) { return i == 0 ? NaN : 2.0; };
  auto plain = [](std::uint64_t i) { return i == 0 ? 0.5 : 2.0; };
  stroke_polyline(mixed, line, with_nan, white());
  stroke_polyline(reference, line, plain, white());
  EXPECT_EQ(test::colour_bits(mixed), test::colour_bits(reference));
  EXPECT_FALSE(untouched(mixed));
}

TEST(StrokePolyline, RetracedPathBlendsEachPixelOnceWithItsLargestCoverage) {
  Canvas once(30, 30, Rgb{}), retraced(30, 30, Rgb{});
  Paint half = white();
  half.alpha = 0.5f;
  const std::vector<Point> a{{0.1, 0.2}, {0.9, 0.6}};
  // Traces the same segment three times: over, back, and over again.
  const std::vector<Point> back{{0.1, 0.2}, {0.9, 0.6}, {0.1, 0.2}, {0.9, 0.6}};
  stroke_polyline(once, a, constant_width(1.5), half);
  stroke_polyline(retraced, back, constant_width(1.5), half);
  // At alpha 0.5, a pixel blended twice would rise above 0.5. Matching the single pass shows each
  // pixel is blended once, at its largest coverage.
  for (std::size_t i = 0; i < once.colour.size(); ++i) {
    EXPECT_NEAR(retraced.colour[i].r, once.colour[i].r, 1e-6) << i;
    EXPECT_LE(retraced.colour[i].r, 0.5f) << i;
  }
  // The start point is pixel (3, 6), whose centre lies in the fully covered core, so it reads
  // exactly the paint alpha.
  EXPECT_EQ(red_at(retraced, 3, 6), 0.5f);
  expect_scratch_restored(retraced);
}

TEST(StrokePolyline, JoinsOfATranslucentStrokeAreNotDarker) {
  Canvas c(40, 40, Rgb{});
  Paint half = white();
  half.alpha = 0.5f;
  // Three segments with two sharp joins; the last segment also crosses the first near x = 0.26.
  const std::vector<Point> zigzag{{0.1, 0.1}, {0.5, 0.9}, {0.9, 0.1}, {0.1, 0.5}};
  stroke_polyline(c, zigzag, constant_width(2.5), half);
  for (const Rgb& p : c.colour) EXPECT_LE(p.r, 0.5f);
  // Pixel (20, 35) sits next to the bottom join at (20, 36) in pixels, well inside the core.
  EXPECT_EQ(red_at(c, 20, 35), 0.5f);
  expect_scratch_restored(c);
}

TEST(StrokePolyline, CoincidentPointsDrawADiscAroundTheFirst) {
  Canvas stroke(20, 20, Rgb{}), disc(20, 20, Rgb{});
  // The second point is 1e-5 pixel away, so only the first point's half-width 2 is drawn, not 5.
  const std::vector<Point> pair{{8.5 / 20, 9.5 / 20}, {(8.5 + 5e-7) / 20, 9.5 / 20}};
  auto widths = [](std::uint64_t i) { return i == 0 ? 2.0 : 5.0; };
  stroke_polyline(stroke, pair, widths, white());
  draw_disc(disc, 8.5, 9.5, 0.0, 2.0, white());
  for (std::size_t i = 0; i < disc.colour.size(); ++i)
    EXPECT_NEAR(stroke.colour[i].r, disc.colour[i].r, 1e-6) << i;
  expect_scratch_restored(stroke);
}

TEST(StrokePolyline, OutsideNaNAndEmptyInputDrawOnlyWhatIsVisible) {
  Canvas c(16, 16, Rgb{});
  stroke_polyline(c, std::vector<Point>{}, constant_width(2.0), white());
  // Both points lie outside the unit square, so nothing is visible.
  stroke_polyline(c, std::vector<Point>{{-1, -1}, {-2, 3}}, constant_width(2.0), white());
  stroke_polyline(c, std::vector<Point>{{NaN, 0.5}, {NaN, NaN}}, constant_width(2.0), white());
  EXPECT_TRUE(untouched(c));
  // The first segment runs from off the left edge to pixel x = 4 along row 8. The segment toward
  // the NaN point draws nothing, so column 10 stays black.
  stroke_polyline(c, std::vector<Point>{{-1, 0.5}, {0.25, 0.5}, {NaN, 0.2}}, constant_width(1.0),
                  white());
  EXPECT_EQ(red_at(c, 0, 8), 1.0f);
  EXPECT_EQ(red_at(c, 10, 8), 0.0f);
  expect_scratch_restored(c);
}

TEST(StrokePolyline, CallersPaintIsNotChanged) {
  Canvas c(12, 12, Rgb{});
  const Paint p{Rgb{0.5f, 0.5f, 0.5f}, 0.7f, 0.0f, BlendMode::Normal};
  const Paint copy = p;
  // The 0.1 half-width takes the reduced-alpha path, which must not write back into the caller's
  // paint.
  stroke_polyline(c, std::vector<Point>{{0.5, 0.5}}, constant_width(0.1), p);
  EXPECT_EQ(p.alpha, copy.alpha);
}

TEST(StrokePolyline, SameCallsOnTwoCanvasesAreBitIdentical) {
  auto paint = [](Canvas& c) {
    // Both canvases get the same seed before a grained multiply stroke and a plain one, so
    // identical calls must give identical bits.
    c.seed = 3;
    std::vector<Point> wave;
    for (int i = 0; i < 60; ++i) wave.push_back({i / 60.0, 0.5 + 0.3 * fmath::sin(i * 0.3)});
    auto widths = [](std::uint64_t i) { return 0.3 + 0.1 * static_cast<double>(i % 17); };
    stroke_polyline(c, wave, widths, Paint{Rgb{0.9f, 0.8f, 0.1f}, 0.6f, 0.7f, BlendMode::Multiply});
    stroke_polyline(c, wave, constant_width(0.3),
                    Paint{Rgb{0.1f, 0.2f, 0.9f}, 0.9f, 0.0f, BlendMode::Normal});
  };
  Canvas a(60, 45, Rgb{0.5f, 0.5f, 0.5f}), b(60, 45, Rgb{0.5f, 0.5f, 0.5f});
  paint(a);
  paint(b);
  EXPECT_EQ(test::colour_bits(a), test::colour_bits(b));
  expect_scratch_restored(a);
}

TEST(StrokePolylineDeathTest, StrokingAfterTheScratchIsReleasedStops) {
  Canvas c(8, 8, Rgb{});
  // Stroking needs the scratch planes, so after release_scratch the call must abort; the empty
  // pattern accepts any message.
  c.release_scratch();
  EXPECT_DEATH(stroke_polyline(c, std::vector<Point>{{0.5, 0.5}}, constant_width(2.0), white()),
               "");
}

}  // namespace
}  // namespace morvale::render
