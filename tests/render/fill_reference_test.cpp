// The filler's area accumulation and pixel box against a plain reference: every step written
// with fmath's rounding, min, max and saturating conversions, as the filler computed them before
// its integer shortcuts. The cell planes and boxes must agree bit for bit on ordinary edges, on
// edges that leave the box, and on NaN, infinite, signed-zero and far-out coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "render/fill.hpp"
#include "detail/canvas_scratch.hpp"

namespace morvale::render {
namespace {

using detail::FillBox;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// ---- the reference ---------------------------------------------------------------------------

struct RefCells {
  float* cells;
  // stride is the row length in cells, size the total cell count, and row_base the first cell of
  // the current row.
  std::int64_t stride, size, row_base;
  void add(std::int64_t column, float v) const {
    // Columns left of 0 or at or past stride are dropped rather than spilling into a neighbouring
    // row. Addresses at or past size are dropped too.
    if (column < 0 || column >= stride) return;
    const std::int64_t address = row_base + column;
    if (address >= size) return;
    cells[address] += v;
  }
};

// Spreads a row's signed height d over cells so that a running sum along the row yields coverage.
// Worked example within one cell: for x = 2.25 and xn = 2.75, m = 0.5, so cells 2 and 3 each get
// d/2, and the sum reaches d by cell 3.
void ref_row(const RefCells& w, float d, float x, float xn) {
  const float lo = fmath::min(x, xn);
  const float hi = fmath::max(x, xn);
  const float f = fmath::floor(lo);
  const float c = fmath::ceil(hi);
  const std::int64_t i = fmath::sat_i64(f);
  const std::int64_t j = fmath::sat_i64(c);
  // The segment stays within one cell, [f, f + 1], and splits at its mean x.
  if (j <= i + 1) {
    const float m = (x + xn) * 0.5f - f;
    w.add(i, d - d * m);
    w.add(i + 1, d * m);
    return;
  }
  // Over a wider span the running share grows at rate s per pixel. a0 is the triangle in the first
  // cell and am the triangle beyond the last full one.
  const float s = 1.0f / (hi - lo);
  const float f0 = lo - f;
  const float a0 = ((0.5f * s) * (1.0f - f0)) * (1.0f - f0);
  const float f1 = (hi - c) + 1.0f;
  const float am = ((0.5f * s) * f1) * f1;
  w.add(i, d * a0);
  // With two cells, the middle one gets what the two triangles leave of d.
  if (j == i + 2) {
    w.add(i + 1, ((1.0f - a0) - am) * d);
  } else {
    // a1 is the running share after cell i + 1. Each full cell in between adds d × s.
    const float a1 = (1.5f - f0) * s;
    w.add(i + 1, (a1 - a0) * d);
    // The full cells are clipped to the row, so a span running far outside the box costs no extra
    // loop steps.
    const std::int64_t first = std::max<std::int64_t>(i + 2, 0);
    const std::int64_t last = std::min<std::int64_t>(j - 2, w.stride - 1);
    for (std::int64_t k = first; k <= last; ++k) w.add(k, d * s);
    // Cell j − 1 takes what remains after a1, the j − i − 3 full cells and am, so the shares sum
    // to d. Example: a0 + (a1 − a0) + 2s + rest + am = 1 for j = i + 5.
    w.add(j - 1, ((1.0f - (a1 + s * static_cast<float>(j - i - 3))) - am) * d);
  }
  w.add(j, d * am);
}

// Reference for one edge. It maps the edge into box pixels, clamps x into [0, bw], and walks the
// rows from the top, passing each row's signed height and x span to ref_row.
void ref_edge(const Edge& e, double scale, const FillBox& box, float* cells, std::int64_t size) {
  const double y0 = static_cast<double>(box.y0);
  const double x0 = static_cast<double>(box.x0);
  const double bw = static_cast<double>(box.bw);
  const double ya = e.p0.y * scale - y0;
  const double yb = e.p1.y * scale - y0;
  // Edges flat to within 1e-9 pixel add nothing, which avoids a huge or infinite slope.
  if (fmath::abs(ya - yb) <= 1e-9) return;
  // Clamping keeps far-out x in range, so the part of an edge left of the box still adds its
  // height at column 0.
  const double xa = fmath::clamp(e.p0.x * scale - x0, 0.0, bw);
  const double xb = fmath::clamp(e.p1.x * scale - x0, 0.0, bw);
  // Downward edges (y growing) add and upward ones subtract, which carries the winding.
  const float sign = yb > ya ? 1.0f : -1.0f;
  const float ymin = static_cast<float>(fmath::min(ya, yb));
  const float ymax = static_cast<float>(fmath::max(ya, yb));
  // Also false for NaN, and when both ends round to the same float.
  if (!(ymin < ymax)) return;
  const bool a_on_top = ya < yb;
  const float xt = static_cast<float>(a_on_top ? xa : xb);
  const float xd = static_cast<float>(a_on_top ? xb : xa);
  const float dxdy = (xd - xt) / (ymax - ymin);
  // Rows r0 to r1 − 1, clamped to the box. sat_u64 saturates, so an infinite or huge y can't wrap.
  const std::uint64_t r0 = fmath::sat_u64(static_cast<double>(fmath::max(ymin, 0.0f)));
  const std::uint64_t r1 =
      std::min(fmath::sat_u64(static_cast<double>(fmath::max(fmath::ceil(ymax), 0.0f))),
               static_cast<std::uint64_t>(box.bh));
  if (r0 >= r1) return;
  float x = xt;
  // An edge that starts above the box is advanced along its slope to y = 0 before the first row.
  if (ymin < 0.0f) x = xt - dxdy * ymin;
  // A NaN start or slope, from NaN input or from infinities, adds nothing.
  if (fmath::is_nan(x) || fmath::is_nan(dxdy)) return;
  const std::int64_t stride = box.stride();
  for (std::uint64_t r = r0; r < r1; ++r) {
    // The edge's height inside row r; below 1 only in its first and last rows. For ymin 0.25 and
    // ymax 2.5 the heights are 0.75, 1 and 0.5.
    const float dy =
        fmath::min(ymax, static_cast<float>(r + 1)) - fmath::max(ymin, static_cast<float>(r));
    // xn is where the edge leaves row r. The next row starts from it, so float rounding carries
    // forward row by row.
    const float xn = dy * dxdy + x;
    ref_row(RefCells{cells, stride, size, static_cast<std::int64_t>(r) * stride}, sign * dy, x, xn);
    x = xn;
  }
}

// stride × bh zeroed floats, with the edges accumulated in list order; float addition order
// matters for a bitwise match.
std::vector<float> ref_cells(double scale, const std::vector<Edge>& edges, const FillBox& box) {
  const std::int64_t size = box.stride() * box.bh;
  std::vector<float> cells(static_cast<std::size_t>(size), 0.0f);
  for (const Edge& e : edges) ref_edge(e, scale, box, cells.data(), size);
  return cells;
}

// Pixel bounds of all endpoints, floored and ceiled and clamped to the canvas. Returns false when
// no bounds were found or the clamped box is empty.
bool ref_box(const Canvas& canvas, const std::vector<Edge>& edges, FillBox& box) {
  constexpr double largest = std::numeric_limits<double>::max();
  double min_x = largest, max_x = -largest, min_y = largest, max_y = -largest;
  for (const Edge& e : edges) {
    for (const Point& p : {e.p0, e.p1}) {
      min_x = fmath::min(min_x, p.x * canvas.scale);
      max_x = fmath::max(max_x, p.x * canvas.scale);
      min_y = fmath::min(min_y, p.y * canvas.scale);
      max_y = fmath::max(max_y, p.y * canvas.scale);
    }
  }
  // Holds when edges is empty, since the start values are then never replaced.
  if (min_x > max_x || min_y > max_y) return false;
  const std::int64_t x0 = fmath::sat_i64(fmath::max(fmath::floor(min_x), 0.0));
  const std::int64_t x1 =
      fmath::sat_i64(fmath::min(fmath::ceil(max_x), static_cast<double>(canvas.width)));
  const std::int64_t y0 = fmath::sat_i64(fmath::max(fmath::floor(min_y), 0.0));
  const std::int64_t y1 =
      fmath::sat_i64(fmath::min(fmath::ceil(max_y), static_cast<double>(canvas.height)));
  // Width or height is zero or negative for a shape off the canvas; the return below rejects
  // those.
  box = FillBox{x0, y0, x1 - x0, y1 - y0};
  return box.bw > 0 && box.bh > 0;
}

// ---- the comparison --------------------------------------------------------------------------

std::vector<std::uint32_t> bits_of(std::span<const float> cells) {
  std::vector<std::uint32_t> bits;
  for (float v : cells) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

// Compares bit patterns, so signed zeros and NaN payloads must match as well.
void expect_same_cells(double scale, const std::vector<Edge>& edges, const FillBox& box) {
  LargeBuffer<float> acc;
  // To pass, acc must end up with stride × bh cells, the size of the reference plane.
  detail::accumulate_edges(scale, edges, box, acc);
  EXPECT_EQ(bits_of(acc), bits_of(ref_cells(scale, edges, box)));
}

// The found flag must agree, and when a box is found, so must all four fields.
void expect_same_box(const Canvas& canvas, const std::vector<Edge>& edges) {
  FillBox got, want;
  const bool got_any = detail::pixel_box(canvas, edges, got);
  const bool want_any = ref_box(canvas, edges, want);
  ASSERT_EQ(got_any, want_any);
  if (!want_any) return;
  EXPECT_EQ(got.x0, want.x0);
  EXPECT_EQ(got.y0, want.y0);
  EXPECT_EQ(got.bw, want.bw);
  EXPECT_EQ(got.bh, want.bh);
}

// Uniform in [lo, hi), from a counter.
double uniform(std::uint64_t& state, double lo, double hi) {
  state = platform::splitmix64(state);
  // The top 53 bits scaled by 2⁻⁵³ give [0, 1), which is then stretched to [lo, hi).
  return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1.0p-53;
}

// Chains of random edges, with some ends snapped to whole and half pixels (where floor and ceil
// meet their edge cases) and some reaching far outside the box.
std::vector<Edge> random_edges(std::uint64_t seed, double scale, std::size_t n, double reach) {
  // Each edge starts where the previous one ended, forming one chain.
  std::uint64_t state = seed;
  std::vector<Edge> edges;
  Point from{uniform(state, -reach, reach), uniform(state, -reach, reach)};
  for (std::size_t k = 0; k < n; ++k) {
    Point to{uniform(state, -reach, reach), uniform(state, -reach, reach)};
    const double pick = uniform(state, 0.0, 1.0);
    // About a fifth of the ends snap to whole pixels.
    if (pick < 0.2) to = {fmath::round(to.x * scale) / scale, fmath::round(to.y * scale) / scale};
    // About a tenth of the edges get a height under 0.002 pixel.
    if (pick > 0.9) to.y = from.y + uniform(state, -2.0, 2.0) / scale * 1e-3;  // nearly flat
    edges.push_back({from, to});
    from = to;
  }
  return edges;
}

struct BoxCase {
  const char* name;
  double scale;
  FillBox box;
  double reach;  // canvas units around the origin
};

// Lets gtest print a case by its name.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class AccumulationMatchesReference : public ::testing::TestWithParam<BoxCase> {};

// 40 chains of 60 edges for each box.
TEST_P(AccumulationMatchesReference, OnRandomEdges) {
  const BoxCase& c = GetParam();
  for (std::uint64_t seed = 1; seed <= 40; ++seed)
    expect_same_cells(c.scale, random_edges(seed, c.scale, 60, c.reach), c.box);
}

// Cases: a two-row box far down a scale-64 canvas, boxes reached from nearby or from up to 10⁷
// canvas units away, a single pixel, and a 1500-pixel-wide strip.
INSTANTIATE_TEST_SUITE_P(Boxes, AccumulationMatchesReference,
                         ::testing::Values(BoxCase{"small_text_box", 64.0, FillBox{3, 50, 40, 2},
                                                   0.9},
                                           BoxCase{"inside", 16.0, FillBox{2, 1, 13, 9}, 1.0},
                                           BoxCase{"far_outside", 16.0, FillBox{2, 1, 13, 9}, 1e7},
                                           BoxCase{"one_pixel", 1.0, FillBox{0, 0, 1, 1}, 3.0},
                                           BoxCase{"wide", 1500.0, FillBox{0, 0, 1500, 40}, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AccumulationMatchesReference, OnHostileEdges) {
  const FillBox box{1, 2, 12, 7};
  // 2⁴⁰ × 16 pixels is far beyond where a float keeps whole-pixel precision.
  const double big = 0x1.0p40;
  const std::vector<Edge> edges{
      {{0.5, -0.0}, {-0.0, 0.5}},            // signed zeros
      {{-0.0, -0.0}, {-0.0, 0.75}},          // a vertical edge on x = -0
      {{0.25, 0.2}, {0.25, 0.2 + 1e-12}},    // flat within 1e-9 pixel
      {{0.3, 0.5}, {0.6, 0.5 + 0x1.0p-53}},  // equal once in 32 bits
      {{NaN, 0.1}, {0.3, 0.6}},
      {{0.1, NaN}, {0.3, 0.6}},
      {{0.2, 0.1}, {0.3, NaN}},
      {{INF, 0.1}, {0.3, 0.6}},
      {{0.3, INF}, {0.3, INF}},
      {{0.3, -INF}, {0.4, INF}},
      {{0.2, -INF}, {0.5, 0.3}},
      {{-big, -big}, {big, big}},  // enters the box far from where it started
      {{0.1, -1e8}, {0.7, 0.6}},   // slope times a far-up start: x far outside the box
      {{0.7, -1e8}, {0.1, 0.6}},
      {{1e30, 0.1}, {-1e30, 0.6}},
      {{0.05, 0.0625}, {0.8, 0.0625 + 1e-30}},  // nearly flat: a huge slope
      {{0.5, 0.125}, {0.5, 0.5}},               // on whole-pixel boundaries
      {{0.0625, 0.125}, {0.875, 0.5625}},
      {{0.1, 0.4}, {0.9, 1e6}},    // runs off the bottom
      {{0.1, -5.0}, {0.9, -1.0}},  // wholly above
      {{0.1, 3.0}, {0.9, 9.0}},    // wholly below
  };
  expect_same_cells(16.0, edges, box);
  // Checking each edge alone as well pins any mismatch to a single edge.
  for (const Edge& e : edges) expect_same_cells(16.0, {e}, box);
}

TEST(PixelBoxMatchesReference, OnRandomAndHostileEdges) {
  Canvas canvas(40, 30, Rgb{});
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    expect_same_box(canvas, random_edges(seed, canvas.scale, 20, 1.5));
    expect_same_box(canvas, random_edges(seed, canvas.scale, 3, 0.02));
  }
  // Zero-sized and signed-zero edges, NaN in either coordinate, infinite x, and shapes wholly off
  // the canvas.
  const std::vector<std::vector<Edge>> cases{
      {{{-0.0, -0.0}, {0.0, 0.0}}},
      {{{-0.0, 0.5}, {-0.0, 0.7}}},
      {{{NaN, 0.5}, {NaN, 0.7}}},
      {{{0.5, NaN}, {0.7, NaN}}},
      {{{NaN, NaN}, {0.25, 0.5}}, {{0.1, 0.2}, {NaN, 0.9}}},
      {{{-INF, 0.5}, {INF, 0.7}}},
      {{{2.0, 2.0}, {3.0, 3.0}}},
      {{{-3.0, -2.0}, {-1.0, -0.5}}},
  };
  for (const auto& edges : cases) expect_same_box(canvas, edges);
}

// ---- shapes given as points --------------------------------------------------------------

std::vector<std::uint32_t> canvas_bits(const Canvas& c) {
  // The bits of all three channels, pixel by pixel, so comparisons see signed zeros and NaN
  // payloads.
  std::vector<std::uint32_t> bits;
  for (const Rgb& p : c.colour) {
    for (float v : {p.r, p.g, p.b}) bits.push_back(std::bit_cast<std::uint32_t>(v));
  }
  return bits;
}

// A fixed seed makes the grain used in filled give the same pixels on every call.
Canvas grey_canvas() {
  Canvas c(40, 30, Rgb{0.4f, 0.5f, 0.6f});
  c.seed = 99;
  return c;
}

template <typename Shape>
std::vector<std::uint32_t> filled(const Shape& shape) {
  Canvas c = grey_canvas();
  const SolidPaint ink = solid_paint(Rgb{0.9f, 0.2f, 0.1f}, 0.7f);
  // Screen mode with alpha 0.7 and grain 0.3, so any difference in coverage shows in the bits.
  detail::fill_shape(c, shape, BlendMode::Screen, ink, 0.3f);
  return canvas_bits(c);
}

// Points spread a little past the canvas's 4:3 unit area on each side.
std::vector<Point> random_points(std::uint64_t seed, std::size_t n) {
  std::uint64_t state = seed;
  std::vector<Point> points;
  for (std::size_t k = 0; k < n; ++k)
    points.push_back({uniform(state, -0.1, 1.4), uniform(state, -0.1, 1.1)});
  return points;
}

// Polygons and runs of points fill exactly as the list of their edges does.
TEST(ShapesFromPoints, FillAsTheirEdgeLists) {
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    const std::vector<std::vector<Point>> polygons{
        random_points(seed, 9), random_points(seed + 50, 2), random_points(seed + 90, 5)};
    std::vector<Edge> closed;
    for (const auto& p : polygons) {
      if (p.size() < 3) continue;  // too few points: no edges
      for (std::size_t j = 0; j < p.size(); ++j) closed.push_back({p[j], p[(j + 1) % p.size()]});
    }
    // A list of polygons must fill like all their closing edges together. A single polygon must
    // fill like its own edges, which come first in closed.
    EXPECT_EQ(filled(std::span<const std::vector<Point>>(polygons)),
              filled(std::span<const Edge>(closed)));
    EXPECT_EQ(filled(std::span<const Point>(polygons[0])),
              filled(std::span<const Edge>(closed).first(polygons[0].size())));

    // Runs of 5, 1 (no edges), 4 and 7 points, not closed.
    const std::vector<Point> points = random_points(seed + 200, 17);
    // Cumulative ends, giving the runs [0, 5), [5, 6), [6, 10) and [10, 17).
    const std::vector<std::uint32_t> run_ends{5, 6, 10, 17};
    std::vector<Edge> chained;
    std::size_t begin = 0;
    for (const std::uint32_t end : run_ends) {
      // Consecutive points within a run form edges. No edge joins one run to the next or closes a
      // run.
      for (std::size_t k = begin + 1; k < end; ++k) chained.push_back({points[k - 1], points[k]});
      begin = end;
    }
    EXPECT_EQ(filled(detail::PointChains{points, run_ends}),
              filled(std::span<const Edge>(chained)));
  }
  // A lone point draws nothing, even inside the canvas.
  const std::vector<Point> lone{{0.5, 0.5}};
  const std::vector<std::uint32_t> one{1};
  // One point yields no edge, so the canvas stays as grey_canvas made it.
  EXPECT_EQ(filled(detail::PointChains{lone, one}), canvas_bits(grey_canvas()));
}

// A shape whose box is far larger than the filler's buffer (the background of an export) is
// filled band by band: the pixels must be those of the whole box's cells run through the plain
// coverage and blend, while the buffer stays near a quarter of a million cells.
TEST(FillReference, ShapeLargerThanTheBufferIsFilledBandByBand) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    // want is a copy of got, so both start from the same background.
    Canvas got(1100, 1000, Rgb{0.3f, 0.4f, 0.5f}), want = got;
    got.seed = want.seed = 41;
    const double s = got.scale;
    // Random chains over most of the canvas, closed, and a square over all of it.
    std::vector<Edge> edges = random_edges(seed, 1.0, 40, 1.05);
    // The closing edge turns the random chain into a loop.
    edges.push_back({edges.back().p1, edges.front().p0});
    // A square from −0.01 to 1.12 across and −0.01 to 1.01 down covers all 1100 × 1000 pixels at
    // scale 1000.
    for (const Edge& e : std::vector<Edge>{{{-0.01, -0.01}, {1.12, -0.01}},
                                           {{1.12, -0.01}, {1.12, 1.01}},
                                           {{1.12, 1.01}, {-0.01, 1.01}},
                                           {{-0.01, 1.01}, {-0.01, -0.01}}})
      edges.push_back(e);
    const Rgb ink{0.9f, 0.2f, 0.1f};
    fill_edges(got, edges, BlendMode::Screen, solid_paint(ink, 0.7f), 0.3f);
    // 2¹⁸ = 262 144 cells, the quarter million named above.
    EXPECT_LE(detail::CanvasScratch::fill_acc(got).capacity(), std::size_t{1} << 18);

    FillBox box;
    ASSERT_TRUE(ref_box(want, edges, box));
    // More than 2²⁰ cells, four times the buffer limit, so the filler must have worked in several
    // bands.
    ASSERT_GT(box.stride() * box.bh, std::int64_t{1} << 20);  // several bands
    const std::vector<float> cells = ref_cells(s, edges, box);
    for (std::int64_t r = 0; r < box.bh; ++r) {
      // Coverage is the running sum of the row's cells, its absolute value capped at 1, so either
      // winding fills.
      float sum = 0.0f;
      for (std::int64_t k = 0; k < box.bw; ++k) {
        sum = sum + cells[static_cast<std::size_t>(r * box.stride() + k)];
        const float coverage = fmath::min(fmath::abs(sum), 1.0f);
        // Written as !(>) so that NaN coverage is skipped too.
        if (!(coverage > 0.0005f)) continue;
        // Box-relative row r and column k map to canvas row y0 + r and column x0 + k.
        const auto index = static_cast<std::uint64_t>(box.y0 + r) * want.width +
                           static_cast<std::uint64_t>(box.x0 + k);
        blend_pixel(want, index, Paint{ink, 0.7f, 0.3f, BlendMode::Screen}, coverage);
      }
    }
    // Any difference between band-by-band filling and the whole-box reference shows in the bits.
    EXPECT_EQ(canvas_bits(got), canvas_bits(want)) << seed;
  }
}

}  // namespace
}  // namespace morvale::render
