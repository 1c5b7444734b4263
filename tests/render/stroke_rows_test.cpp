// The stroker visits only the columns of each row that a segment can reach, covers runs of short
// segments together and may be run on row bands; all must leave every pixel exactly as the plain
// whole-box loop does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "detail/canvas_scratch.hpp"
#include "fmath/fmath.hpp"
#include "render/stroke.hpp"
#include "render/test_support.hpp"
#include "seeds/seeds.hpp"

namespace morvale::render {
namespace {

// The stroke read the plain way: every pixel of every segment's padded box.
void plain_cover(Canvas& canvas, Point a, Point b, double w0, double w1,
                 std::vector<std::uint32_t>& touched) {
  const double scale = canvas.scale;
  const double ax = a.x * scale, ay = a.y * scale, bx = b.x * scale, by = b.y * scale;
  if (fmath::is_nan(ax) || fmath::is_nan(ay) || fmath::is_nan(bx) || fmath::is_nan(by)) return;
  const double r0 = fmath::max(w0, 0.5), r1 = fmath::max(w1, 0.5);
  const double pad = fmath::max(r0, r1) + 1.0;
  const double last_x = static_cast<double>(canvas.width - 1);
  const double last_y = static_cast<double>(canvas.height - 1);
  const std::int64_t x0 = fmath::sat_i64(fmath::max(fmath::floor(fmath::min(ax, bx) - pad), 0.0));
  const std::int64_t x1 = fmath::sat_i64(fmath::min(fmath::ceil(fmath::max(ax, bx) + pad), last_x));
  const std::int64_t y0 = fmath::sat_i64(fmath::max(fmath::floor(fmath::min(ay, by) - pad), 0.0));
  const std::int64_t y1 = fmath::sat_i64(fmath::min(fmath::ceil(fmath::max(ay, by) + pad), last_y));
  const double dx = bx - ax, dy = by - ay;
  const double l2 = dy * dy + dx * dx;
  const double inv = l2 > 1e-12 ? 1.0 / l2 : 0.0;
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
      const double s = fmath::clamp(((px - ax) * dx + (py - ay) * dy) * inv, 0.0, 1.0);
      const double ey = (s * dy + ay) - py, ex = (s * dx + ax) - px;
      const double dist = fmath::sqrt(ey * ey + ex * ex);
      const float c =
          static_cast<float>(fmath::clamp(((s * (r1 - r0) + r0) + 0.5) - dist, 0.0, 1.0));
      if (!(c > 0.0f)) continue;
      const std::uint64_t index =
          static_cast<std::uint64_t>(y) * canvas.width + static_cast<std::uint64_t>(x);
      float& slot = detail::CanvasScratch::stroke_cov(canvas)[index];
      if (slot == 0.0f) touched.push_back(static_cast<std::uint32_t>(index));
      if (c > slot) slot = c;
    }
  }
}

template <typename Width>
std::vector<std::uint32_t> plain_stroke(Canvas& canvas, const std::vector<Point>& pts, Width width,
                                        Paint paint) {
  double m = 0.0;
  for (std::uint64_t i = 0; i < pts.size(); ++i) m = fmath::max(m, width(i));
  if (!detail::apply_thin_rule(m, paint.alpha)) return {};
  std::vector<std::uint32_t> touched;
  if (pts.size() == 1) plain_cover(canvas, pts[0], pts[0], width(0), width(0), touched);
  for (std::uint64_t i = 0; i + 1 < pts.size(); ++i)
    plain_cover(canvas, pts[i], pts[i + 1], width(i), width(i + 1), touched);
  std::vector<std::uint32_t> order = touched;
  detail::blend_touched(canvas, paint, touched);
  return order;
}

// The plain stroke's coverage without the blend: the thin rule over every point, then each
// segment's padded box in order; false when the thin rule draws nothing.
bool plain_constant_cover(Canvas& canvas, const std::vector<Point>& pts, double w, float& alpha,
                          std::vector<std::uint32_t>& touched) {
  if (pts.empty()) return false;
  double m = 0.0;
  for (std::uint64_t i = 0; i < pts.size(); ++i) m = fmath::max(m, w);
  if (!detail::apply_thin_rule(m, alpha)) return false;
  if (pts.size() == 1) plain_cover(canvas, pts[0], pts[0], w, w, touched);
  for (std::uint64_t i = 0; i + 1 < pts.size(); ++i)
    plain_cover(canvas, pts[i], pts[i + 1], w, w, touched);
  return true;
}

struct RandomWidth {
  std::vector<double> w;
  double operator()(std::uint64_t i) const { return w[i]; }
};

std::vector<Point> random_line(seeds::ArtRng& rng, std::uint64_t n, double step, double extent) {
  std::vector<Point> pts;
  double x = rng.range(-0.1, extent + 0.1), y = rng.range(-0.1, extent + 0.1);
  double a = rng.range(0.0, fmath::TAU);
  for (std::uint64_t k = 0; k < n; ++k) {
    pts.push_back({x, y});
    a += rng.range(-0.8, 0.8);
    const double len = rng.next_f64() < 0.1 ? 0.0 : step * rng.range(0.1, 3.0);
    x += fmath::cos(a) * len;
    y += fmath::sin(a) * len;
  }
  return pts;
}

// A paint of random colour and alpha in each blend mode in turn, grained on two lines of three.
Paint random_paint(seeds::ArtRng& rng, int line, float grain) {
  return Paint{Rgb{static_cast<float>(rng.next_f64()), 0.5f, 0.9f},
               static_cast<float>(rng.range(0.1, 1.0)), line % 3 ? grain : 0.0f,
               static_cast<BlendMode>(line % 4)};
}

TEST(StrokeRows, ReachableColumnsGiveThePlainLoopsPixels) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(2024);
  Canvas fast(97, 131, Rgb{0.2f, 0.3f, 0.4f}), plain(97, 131, Rgb{0.2f, 0.3f, 0.4f});
  fast.seed = plain.seed = 77;
  for (int line = 0; line < 3000; ++line) {
    const std::uint64_t n = 1 + static_cast<std::uint64_t>(rng.next_f64() * 12);
    const std::vector<Point> pts = random_line(rng, n, rng.range(0.001, 0.2), 1.0);
    const Paint paint = random_paint(rng, line, 0.3f);
    if (line % 2) {
      const double w = rng.next_f64() < 0.2 ? rng.range(0.0, 0.6) : rng.range(0.5, 12.0);
      const std::vector<std::uint32_t> order = plain_stroke(plain, pts, ConstantWidth{w}, paint);
      stroke_polyline(fast, pts, constant_width(w), paint);
      (void)order;
    } else {
      RandomWidth w;
      for (std::uint64_t i = 0; i < n; ++i) w.w.push_back(rng.range(-1.0, 9.0));
      plain_stroke(plain, pts, w, paint);
      stroke_polyline(fast, pts, w, paint);
    }
    ASSERT_EQ(test::colour_bits(fast), test::colour_bits(plain)) << "line " << line;
  }
}

TEST(StrokeRows, ListsPixelsInThePlainOrder) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(5);
  for (int line = 0; line < 500; ++line) {
    Canvas fast(64, 64, Rgb{}), plain(64, 64, Rgb{});
    const std::vector<Point> pts = random_line(rng, 6, 0.1, 1.0);
    const double w = rng.range(0.5, 6.0);
    std::vector<std::uint32_t> expected;
    for (std::uint64_t i = 0; i + 1 < pts.size(); ++i)
      plain_cover(plain, pts[i], pts[i + 1], w, w, expected);
    std::vector<std::uint32_t> listed;
    for (std::uint64_t i = 0; i + 1 < pts.size(); ++i)
      detail::cover_segment(fast, pts[i], pts[i + 1], w, w, RowBand{0, 64}, listed);
    ASSERT_EQ(listed, expected) << line;
    ASSERT_EQ(detail::CanvasScratch::stroke_cov(fast), detail::CanvasScratch::stroke_cov(plain))
        << line;
  }
}

TEST(StrokeRows, BandsTogetherPaintTheWholeStroke) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(11);
  Canvas whole(120, 90, Rgb{0.5f, 0.5f, 0.5f}), banded(120, 90, Rgb{0.5f, 0.5f, 0.5f});
  BandPlane plane;
  for (int line = 0; line < 400; ++line) {
    const std::vector<Point> pts = random_line(rng, 30, 0.03, 1.3);
    const Paint paint{Rgb{0.9f, 0.1f, 0.3f}, 0.6f, 0.12f, BlendMode::Screen};
    const double w = rng.range(0.3, 8.0);
    stroke_polyline(whole, pts, constant_width(w), paint);
    for (std::uint64_t row = 0; row < 90; row += 7)
      stroke_polyline_rows(banded, pts, constant_width(w), paint,
                           RowBand{row, row + 7 < 90 ? row + 7 : 90}, plane);
    ASSERT_EQ(test::colour_bits(banded), test::colour_bits(whole)) << line;
    ASSERT_TRUE(plane.touched.empty());
    ASSERT_THAT(plane.cov, ::testing::Each(0.0f));
  }
}

TEST(StrokeRows, HugeAndInfiniteEndsMatchThePlainLoop) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<Point>> lines = {
      {{0.5, 0.5}, {inf, 0.5}},    {{-inf, 0.2}, {0.5, 0.7}},       {{0.5, 0.5}, {1e300, 1e300}},
      {{0.3, 0.3}, {0.3, 1e-300}}, {{0.4, 0.4}, {0.4 + 1e-9, 0.4}}, {{inf, inf}, {inf, inf}}};
  for (const auto& pts : lines) {
    Canvas fast(40, 40, Rgb{}), plain(40, 40, Rgb{});
    plain_stroke(plain, pts, ConstantWidth{2.5}, test::white());
    stroke_polyline(fast, pts, constant_width(2.5), test::white());
    EXPECT_EQ(test::colour_bits(fast), test::colour_bits(plain));
  }
}

// Pixel centres exactly one radius from a segment, or a hair inside or outside it, and ends on
// either side of the limit below which only the pixels within the radius are visited.
TEST(StrokeRows, CentresAtTheRadiusAndFarEndsMatchThePlainLoop) {
  constexpr double S = 40.0;  // the canvas's scale: one canvas unit is 40 pixels
  const double limit = 16777216.0;
  struct Case {
    Point a, b;  // in pixels
    double w0, w1;
  };
  std::vector<Case> cases;
  for (const double hair : {0.0, 1e-9, -1e-9, 1e-4, -1e-4})
    for (const double w : {0.2, 0.5, 1.0, 1.5, 2.5}) {
      const double r = fmath::max(w, 0.5) + 0.5;
      cases.push_back({{20.5 + r + hair, 20.5}, {20.5 + r + hair, 20.5}, w, w});   // a disc
      cases.push_back({{10.5, 15.5 - r - hair}, {30.5, 15.5 - r - hair}, w, w});   // level
      cases.push_back({{15.5 + r + hair, 5.0}, {15.5 + r + hair, 35.0}, w, w});    // upright
      cases.push_back({{12.5, 12.5 + r + hair}, {12.53, 12.5 + r + hair}, w, w});  // sub-pixel
      cases.push_back({{5.25, 30.75}, {34.75, 5.25 + hair}, w, 2.0 * w});          // tapered
    }
  for (const double far : {limit - 1.0, limit, limit + 2.0, 1e9})
    cases.push_back({{-far, 20.3}, {far, 19.6}, 1.5, 1.5});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Canvas fast(40, 40, Rgb{}), plain(40, 40, Rgb{});
    const Point a{c.a.x / S, c.a.y / S}, b{c.b.x / S, c.b.y / S};
    std::vector<std::uint32_t> expected, listed;
    plain_cover(plain, a, b, c.w0, c.w1, expected);
    detail::cover_segment(fast, a, b, c.w0, c.w1, RowBand{0, 40}, listed);
    ASSERT_FALSE(expected.empty()) << i;
    EXPECT_EQ(listed, expected) << i;
    EXPECT_EQ(detail::CanvasScratch::stroke_cov(fast), detail::CanvasScratch::stroke_cov(plain))
        << i;
  }
}

// The listed pixels in increasing order, and whether none is listed twice.
std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> list) {
  std::sort(list.begin(), list.end());
  return list;
}

bool listed_once(const std::vector<std::uint32_t>& list) {
  const std::vector<std::uint32_t> s = sorted(list);
  return std::adjacent_find(s.begin(), s.end()) == s.end();
}

// A polyline of one half-width, drawn by the constant-width path, whole and in bands of rows:
// the plain loop's pixels, each listed once, and its coverage, for half-widths from nothing to
// infinite, runs of short segments and ends inside, outside, far beyond the canvas and on either
// side of the limit of moderate ends. The order of first listing may differ: each listed pixel
// is blended on its own.
TEST(StrokeRows, ConstantWidthCoversThePlainPixelsEachOnce) {
  constexpr double S = 40.0;  // the canvas's scale: one canvas unit is 40 pixels
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double limit = 16777216.0;
  std::vector<std::vector<Point>> lines = {
      // in pixels
      {{20.3, 19.7}},
      {{8.5, 9.5}, {8.5, 9.5}},
      {{-3.2, -0.7}, {5.1, 2.2}, {-0.4, 12.8}},
      {{38.6, 39.2}, {45.0, 41.0}, {39.9, 30.5}},
      {{2.5, 3.5}, {37.5, 36.5}},  // long: rows narrowed to reach
      {{10.25, 10.5},
       {11.25, 10.5},
       {13.25, 10.5},
       {16.25, 10.5}},  // boxes about the narrowing size
      {{5.0, 5.0}, {nan, 3.0}, {10.0, 10.0}, {12.0, 12.5}},
      {{20.0, 20.0}, {inf, 20.0}, {20.0, 25.0}},
      {{-limit + 1.0, 20.3}, {limit - 1.0, 19.6}},
      {{-limit, 20.3}, {limit, 19.6}},
      {{20.0, 20.5}, {limit + 2.0, 20.5}},
      {{-1e9, 15.2}, {1e9, 16.9}},
  };
  std::vector<Point> ridge, zigzag, mixed;  // sub-pixel steps, as many-point strokes draw them
  for (int k = 0; k < 90; ++k) ridge.push_back({4.0 + k * 0.08, 7.0 + 0.5 * fmath::sin(k * 0.3)});
  for (int k = 0; k < 40; ++k) zigzag.push_back({20.0 + (k % 5) * 0.3, 30.0 + k * 0.05});
  for (int k = 0; k < 30; ++k) mixed.push_back({10.0 + k * 0.1 + (k % 9 == 0 ? 2.0 : 0.0), 25.3});
  lines.push_back(ridge);
  lines.push_back(zigzag);
  lines.push_back(mixed);  // a long segment now and then between short ones
  const std::vector<double> widths = {nan,  -1.0, 0.0009, 0.2, 0.5,   0.75,  0.99, 1.0,
                                      1.01, 2.5,  7.3,    1e6, limit, 1e300, inf};
  int drawn = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::vector<Point> pts;
    for (const Point& p : lines[l]) pts.push_back({p.x / S, p.y / S});
    for (const double w : widths) {
      Canvas fast(40, 40, Rgb{}), plain(40, 40, Rgb{}), banded(40, 40, Rgb{});
      float fast_alpha = 0.8f, plain_alpha = 0.8f;
      std::vector<std::uint32_t> listed, expected;
      const bool covered =
          detail::cover_constant_polyline(fast, pts, w, fast_alpha, RowBand{0, 40}, listed);
      ASSERT_EQ(covered, plain_constant_cover(plain, pts, w, plain_alpha, expected))
          << l << " " << w;
      EXPECT_EQ(fast_alpha, plain_alpha) << l << " " << w;
      EXPECT_TRUE(listed_once(listed)) << l << " " << w;
      EXPECT_EQ(sorted(listed), sorted(expected)) << l << " " << w;
      EXPECT_EQ(detail::CanvasScratch::stroke_cov(fast), detail::CanvasScratch::stroke_cov(plain))
          << l << " " << w;
      for (std::uint64_t top = 0; top < 40; top += 7) {
        const RowBand band{top, top + 7};  // the last band reaches past the canvas
        float alpha = 0.8f;
        std::vector<std::uint32_t> rows, expected_rows;
        detail::cover_constant_polyline(banded, pts, w, alpha, band, rows);
        for (const std::uint32_t i : expected)
          if (i / 40 >= band.begin && i / 40 < band.end) expected_rows.push_back(i);
        EXPECT_TRUE(listed_once(rows)) << l << " " << w << " band " << top;
        EXPECT_EQ(sorted(rows), sorted(expected_rows)) << l << " " << w << " band " << top;
      }
      EXPECT_EQ(detail::CanvasScratch::stroke_cov(banded), detail::CanvasScratch::stroke_cov(plain))
          << l << " " << w;
      drawn += expected.empty() ? 0 : 1;
    }
  }
  EXPECT_GE(drawn, 150);  // most cases cover pixels: the comparison is not between empty planes
}

// Thin strokes of many short steps, as Flux and Strata draw them, blended in every mode with and
// without grain: the plain loop's picture, whatever order the pixels were listed in.
TEST(StrokeRows, ThinStrokesOfShortStepsPaintThePlainPicture) {
  struct Kind {
    double step_lo, step_hi;  // pixels between points
    double width_lo, width_hi;
  };
  const Kind kinds[] = {{0.02, 0.2, 0.0, 0.6}, {0.05, 1.5, 0.0, 1.2}, {0.3, 3.0, 0.4, 1.1}};
  seeds::ArtRng rng = seeds::ArtRng::from_seed(64);
  for (const Kind& kind : kinds) {
    Canvas fast(64, 48, Rgb{0.3f, 0.5f, 0.2f}), plain(64, 48, Rgb{0.3f, 0.5f, 0.2f});
    fast.seed = plain.seed = 9;
    for (int line = 0; line < 200; ++line) {
      const std::uint64_t points = 1 + static_cast<std::uint64_t>(rng.next_f64() * 300);
      const double step = rng.range(kind.step_lo, kind.step_hi) / 48.0;  // in canvas units
      const std::vector<Point> pts = random_line(rng, points, step, 1.3);
      const Paint paint = random_paint(rng, line, 0.4f);
      const double w = rng.range(kind.width_lo, kind.width_hi);
      plain_stroke(plain, pts, ConstantWidth{w}, paint);
      stroke_polyline(fast, pts, constant_width(w), paint);
      ASSERT_EQ(test::colour_bits(fast), test::colour_bits(plain)) << kind.step_lo << " " << line;
    }
    EXPECT_THAT(detail::CanvasScratch::stroke_cov(fast), ::testing::Each(0.0f));
  }
}

// An export-sized canvas holds the stroke coverage of a band of rows, not of the whole canvas.
TEST(StrokeRows, LargeCanvasKeepsABandOfCoverage) {
  const Canvas c(4915, 6144, Rgb{});
  EXPECT_LE(c.scratch_bytes(), std::size_t{16} << 20);  // the whole canvas would take 120 MB
  EXPECT_GE(c.scratch_bytes(), std::size_t{64} * 4915 * sizeof(float));
}

// On a canvas taller than its coverage plane, stroke_polyline draws band after band: it must
// paint what one band over the whole canvas paints, alpha reduced once by the thin rule, every
// pixel blended once, also where a stroke crosses from one band into the next.
TEST(StrokeRows, StrokesAcrossThePlanesBandsPaintAsOneBand) {
  seeds::ArtRng rng = seeds::ArtRng::from_seed(404);
  Canvas banded(1024, 4600, Rgb{0.4f, 0.3f, 0.2f}), whole = banded;
  banded.seed = whole.seed = 5;
  ASSERT_LT(detail::stroke_plane_rows(banded.width, banded.height), banded.height);
  BandPlane plane;
  for (int line = 0; line < 60; ++line) {
    std::vector<Point> pts = random_line(rng, 40, 0.2, 4.4);
    const Paint paint = random_paint(rng, line, 0.3f);
    const double w = line % 5 == 0 ? 0.3 : rng.range(0.5, 9.0);
    stroke_polyline(banded, pts, constant_width(w), paint);
    stroke_polyline_rows(whole, pts, constant_width(w), paint, RowBand{0, whole.height}, plane);
    RandomWidth widths;
    for (std::size_t k = 0; k < pts.size(); ++k) widths.w.push_back(rng.range(0.2, 6.0));
    stroke_polyline(banded, pts, widths, paint);
    stroke_polyline_rows(whole, pts, widths, paint, RowBand{0, whole.height}, plane);
  }
  EXPECT_EQ(test::colour_bits(banded), test::colour_bits(whole));
  EXPECT_THAT(detail::CanvasScratch::stroke_cov(banded), ::testing::Each(0.0f));
  EXPECT_TRUE(detail::CanvasScratch::stroke_touched(banded).empty());
}

}  // namespace
}  // namespace morvale::render
