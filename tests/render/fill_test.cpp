/*
 * Tests polygon and edge filling on small canvases by reading coverage back as the red channel of
 * each pixel. Shapes are built in pixel terms with `pixel_rect(c.scale, ...)` or by dividing pixel
 * values by `c.scale`, and each is filled in one call to `fill_polygons`, `fill_polygon` or
 * `fill_edges` with an opaque white or a counting or recording paint source. The tests cover exact
 * area per pixel, winding and holes, the coverage threshold, the order in which the source is
 * sampled, and the scratch accumulator reached through `detail::CanvasScratch`. They also cover
 * non-finite coordinates and bit-identical repeat runs.
 */
#include "render/fill.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "detail/canvas_scratch.hpp"
#include "fmath/fmath.hpp"
#include "render/test_support.hpp"

namespace morvale::render {
namespace {

using Scratch = detail::CanvasScratch;

using test::pixel_rect;
using test::red_at;
using test::red_rows;

using Rows = std::vector<std::vector<float>>;
// Quiet NaN fed in as a vertex coordinate by the non-finite input tests.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Opaque white blended with Normal over a black canvas leaves a red value equal to the covered
// fraction of the pixel, which is what every `Rows` expectation compares.
const SolidPaint WHITE = solid_paint(Rgb{1, 1, 1}, 1.0f);

// Fills all polygons in a single call, so overlapping or opposite-wound contours are combined
// before blending.
void fill_white(Canvas& c, const std::vector<std::vector<Point>>& polys) {
  fill_polygons(c, polys, BlendMode::Normal, WHITE, 0.0f);
}

// Two points enclose no area, so the counting source must not be called and every pixel stays
// black.
TEST(FillPolygons, TwoPointPolygonDrawsNothingAndNeverAsksTheSource) {
  Canvas c(4, 4, Rgb{});
  int calls = 0;
  auto counting = [&](double, double) {
    ++calls;
    return PaintSample{Rgb{1, 1, 1}, 1.0f};
  };
  const std::vector<std::vector<Point>> polys{{{0, 0}, {1, 1}}};
  fill_polygons(c, polys, BlendMode::Normal, counting, 0.0f);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(red_rows(c), Rows(4, std::vector<float>(4, 0.0f)));
}

// One parameter set: `name` becomes the test name suffix, `offset_px` shifts the 2×2 square in
// pixels, and `clockwise` picks the vertex order.
struct SquareCase {
  const char* name;
  double offset_px;
  bool clockwise;
  Rows expected;
};

class SquareCoverage : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquareCoverage, MatchesTheExactAreaInEveryPixel) {
  const SquareCase& sc = GetParam();
  Canvas c(4, 4, Rgb{});
  const double o = sc.offset_px;
  // The square spans pixels 1+o to 3+o on both axes.
  fill_white(c, {pixel_rect(c.scale, 1 + o, 1 + o, 3 + o, 3 + o, sc.clockwise)});
  EXPECT_EQ(red_rows(c), sc.expected);
}

const Rows ALIGNED{{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}};
// With offset 0.25 the square spans 1.25 to 3.25, so pixel (1,1) is covered 0.75×0.75 = 0.5625,
// pixel (2,1) 1×0.75 = 0.75, pixel (3,1) 0.25×0.75 = 0.1875 and pixel (3,3) 0.25×0.25 = 0.0625.
const Rows QUARTER{
    {0, 0, 0, 0}, {0, 0.5625f, 0.75f, 0.1875f}, {0, 0.75f, 1, 0.25f}, {0, 0.1875f, 0.25f, 0.0625f}};

// Each coverage table appears with both windings, showing that a single contour fills the same way
// whichever direction it runs.
INSTANTIATE_TEST_SUITE_P(Squares, SquareCoverage,
                         ::testing::Values(SquareCase{"aligned_cw", 0.0, true, ALIGNED},
                                           SquareCase{"aligned_ccw", 0.0, false, ALIGNED},
                                           SquareCase{"quarter_cw", 0.25, true, QUARTER},
                                           SquareCase{"quarter_ccw", 0.25, false, QUARTER}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two half-alpha rectangles overlap on pixels (1,1) to (2,2); pixel (3,0) lies outside both.
TEST(FillPolygons, OverlapOfOneCallIsBlendedOnce) {
  Canvas c(4, 4, Rgb{});
  const SolidPaint half = solid_paint(Rgb{1, 1, 1}, 0.5f);
  const std::vector<std::vector<Point>> polys{pixel_rect(c.scale, 0, 0, 3, 3),
                                              pixel_rect(c.scale, 1, 1, 4, 4)};
  fill_polygons(c, polys, BlendMode::Normal, half, 0.0f);
  EXPECT_EQ(red_at(c, 1, 1), 0.5f);  // twice would give 0.75
  EXPECT_EQ(red_at(c, 2, 2), 0.5f);
  EXPECT_EQ(red_at(c, 0, 0), 0.5f);
  EXPECT_EQ(red_at(c, 3, 0), 0.0f);
}

TEST(FillPolygons, OppositeWindingCutsAHole) {
  Canvas c(6, 6, Rgb{});
  // The inner square runs the other way, so its winding cancels the outer one and pixels 2 to 3
  // stay black.
  fill_white(c, {pixel_rect(c.scale, 1, 1, 5, 5, true), pixel_rect(c.scale, 2, 2, 4, 4, false)});
  const Rows expected{{0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0}, {0, 1, 0, 0, 1, 0},
                      {0, 1, 0, 0, 1, 0}, {0, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(red_rows(c), expected);
}

// Each sliver is one pixel tall, so its width in pixels is also its coverage of pixel (1,1).
TEST(FillPolygons, CoverageAtOrBelowTheThresholdIsNeitherBlendedNorSampled) {
  for (const double sliver : {0.0004, 0.002}) {
    Canvas c(4, 4, Rgb{});
    std::vector<Point> asked;
    auto recording = [&](double x, double y) {
      asked.push_back({x, y});
      return PaintSample{Rgb{1, 1, 1}, 1.0f};
    };
    const auto rect = pixel_rect(c.scale, 1, 1, 1 + sliver, 2);
    fill_polygon(c, rect, BlendMode::Normal, recording, 0.0f);
    // 0.0004 is taken as at or below the threshold and 0.002 as above it.
    if (sliver < 0.0005) {
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(red_at(c, 1, 1), 0.0f);
    } else {
      // The source gets pixel-space coordinates of the pixel centre, not the canvas units of the
      // vertices.
      EXPECT_THAT(asked, ::testing::ElementsAre(Point{1.5, 1.5}));
      EXPECT_NEAR(red_at(c, 1, 1), sliver, 1e-6);
    }
  }
}

TEST(FillPolygons, SourceIsAskedInRowOrderAtPixelCentres) {
  Canvas c(4, 4, Rgb{});
  std::vector<Point> asked;
  auto recording = [&](double x, double y) {
    asked.push_back({x, y});
    return PaintSample{Rgb{1, 1, 1}, 1.0f};
  };
  // Covers columns 1–2 of rows 2–3, so four centres are expected, left to right within each row
  // and top row first.
  fill_polygon(c, pixel_rect(c.scale, 1, 2, 3, 4), BlendMode::Normal, recording, 0.0f);
  EXPECT_THAT(asked, ::testing::ElementsAre(Point{1.5, 2.5}, Point{2.5, 2.5}, Point{1.5, 3.5},
                                            Point{2.5, 3.5}));
}

TEST(FillPolygons, ShapeOutsideTheCanvasLeavesTheBufferUntouched) {
  // Entirely right of, above-left of, and below the 4×4 canvas.
  for (const auto& rect : {test::pixel_rect(4, 5, 0, 7, 2), test::pixel_rect(4, -3, -3, -1, -1),
                           test::pixel_rect(4, 0, 5, 4, 9)}) {
    Canvas c(4, 4, Rgb{});
    // Sentinel contents: they must survive unchanged, proving the accumulator is neither resized
    // nor written when nothing is on the canvas.
    Scratch::fill_acc(c) = {42.0f, 43.0f};
    fill_polygon(c, rect, BlendMode::Normal, WHITE, 0.0f);
    EXPECT_EQ(Scratch::fill_acc(c), (LargeBuffer<float>{42.0f, 43.0f}));
    EXPECT_EQ(red_rows(c), Rows(4, std::vector<float>(4, 0.0f)));
  }
}

TEST(FillPolygons, BufferIsKeptWithTheLastBoxAfterAFill) {
  Canvas c(8, 8, Rgb{});
  // The box is 3 pixels wide and 2 tall, so the size is (3 + 2) × 2 = 10.
  fill_white(c, {pixel_rect(c.scale, 1, 1, 4, 3)});
  EXPECT_EQ(Scratch::fill_acc(c).size(), 5u * 2u);  // stride = box width + 2, times box height
  const float* first = Scratch::fill_acc(c).data();
  const std::size_t capacity = Scratch::fill_acc(c).capacity();
  fill_white(c, {pixel_rect(c.scale, 2, 2, 3, 3)});
  // A 1×1 box gives (1 + 2) × 1 = 3; the same data pointer and capacity show that shrinking reuses
  // the storage.
  EXPECT_EQ(Scratch::fill_acc(c).size(), 3u * 1u);
  EXPECT_EQ(Scratch::fill_acc(c).data(), first);
  EXPECT_EQ(Scratch::fill_acc(c).capacity(), capacity);
}

TEST(FillPolygons, RectanglePastTheLeftBorderFillsColumnZero) {
  Canvas c(4, 4, Rgb{});
  // The part left of x = 0 is folded onto column 0, which reads 1, while column 1 is covered from
  // 1 to 1.5 and reads 0.5.
  fill_white(c, {pixel_rect(c.scale, -2.5, 1, 1.5, 3)});
  const Rows expected{{0, 0, 0, 0}, {1, 0.5f, 0, 0}, {1, 0.5f, 0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ(red_rows(c), expected);
}

TEST(FillPolygons, SlantedEdgeLeavingTheBoxIsBentOntoTheBorder) {
  Canvas c(8, 8, Rgb{});
  // The edge from (-4, 0) to (4, 4) is clamped to run from (0, 0): the shape becomes x >= y.
  fill_white(c, {{{-4.0 / 8, 0}, {4.0 / 8, 0}, {4.0 / 8, 4.0 / 8}}});
  EXPECT_EQ(red_at(c, 0, 0), 0.5f);
  EXPECT_EQ(red_at(c, 1, 0), 1.0f);
  // Unclamped, the hypotenuse would have y = (x + 4) / 2, between 2 and 2.5 over column 0, and
  // would cover pixel (0,1); after bending the diagonal it reads 0.
  EXPECT_EQ(red_at(c, 0, 1), 0.0f);
  EXPECT_EQ(red_at(c, 1, 1), 0.5f);
  EXPECT_EQ(red_at(c, 3, 3), 0.5f);
}

TEST(FillEdges, EmptyEdgeListReturnsAtOnce) {
  Canvas c(4, 4, Rgb{});
  Scratch::fill_acc(c) = {7.0f};
  fill_edges(c, std::span<const Edge>{}, BlendMode::Normal, WHITE, 0.0f);
  // The preset contents show that nothing, not even resizing, touched the accumulator.
  EXPECT_EQ(Scratch::fill_acc(c), LargeBuffer<float>{7.0f});
}

TEST(FillEdges, NearlyHorizontalEdgeAddsNothing) {
  Canvas c(4, 4, Rgb{});
  const double s = c.scale;
  // 1e-10 pixel apart: skipped. 2e-9 apart near y = 0: distinct in 32 bits, so it adds area.
  const std::vector<Edge> skipped{{{0, 0}, {4 / s, 1e-10 / s}}};
  fill_edges(c, skipped, BlendMode::Normal, WHITE, 0.0f);
  // Nothing at all may be accumulated for the skipped edge.
  EXPECT_THAT(Scratch::fill_acc(c), ::testing::Each(0.0f));
  const std::vector<Edge> kept{{{0, 0}, {4 / s, 2e-9 / s}}};
  fill_edges(c, kept, BlendMode::Normal, WHITE, 0.0f);
  EXPECT_THAT(Scratch::fill_acc(c), ::testing::Contains(::testing::Ne(0.0f)));
}

TEST(FillEdges, EdgeCollapsingToOneRowIn32BitsPaintsNoStreak) {
  Canvas c(4, 4, Rgb{});
  const double s = c.scale;
  // 1e-8 pixel apart in 64 bits but the same 32-bit y: the slope would be infinite.
  const std::vector<Edge> edges{{{0, 0.5 / s}, {4 / s, (0.5 + 1e-8) / s}}};
  fill_edges(c, edges, BlendMode::Normal, WHITE, 0.0f);
  // An empty accumulator and a black canvas show that the collapsed edge added nothing.
  EXPECT_THAT(Scratch::fill_acc(c), ::testing::Each(0.0f));
  EXPECT_EQ(red_rows(c), Rows(4, std::vector<float>(4, 0.0f)));
}

TEST(FillEdges, AllNaNCoordinatesDrawNothing) {
  // Each case leaves no finite value on at least one axis, so no box can be formed.
  const std::vector<std::vector<Point>> cases{
      {{NaN, 0.1}, {NaN, 0.5}, {NaN, 0.9}},  // every x NaN
      {{0.1, NaN}, {0.5, NaN}, {0.9, NaN}},  // every y NaN, some x finite
      {{NaN, NaN}, {NaN, NaN}, {NaN, NaN}}};
  for (const auto& poly : cases) {
    Canvas c(4, 4, Rgb{});
    Scratch::fill_acc(c) = {5.0f};
    fill_polygon(c, poly, BlendMode::Normal, WHITE, 0.0f);
    // The preset accumulator contents survive, so the fill stopped before touching it.
    EXPECT_EQ(Scratch::fill_acc(c), LargeBuffer<float>{5.0f});
    EXPECT_EQ(red_rows(c), Rows(4, std::vector<float>(4, 0.0f)));
  }
}

TEST(FillEdges, NaNVertexNeverReachesTheRowSums) {
  Canvas c(6, 6, Rgb{});
  const double s = c.scale;
  // The first contour has a NaN x in its middle vertex; the square at pixel 4 lies in the same
  // call.
  const std::vector<std::vector<Point>> polys{
      {{1 / s, 1 / s}, {2 / s, 1 / s}, {NaN, 2 / s}, {2 / s, 3 / s}, {1 / s, 3 / s}},
      pixel_rect(s, 4, 4, 5, 5)};
  fill_white(c, polys);
  for (const float v : Scratch::fill_acc(c)) EXPECT_TRUE(fmath::is_finite(v));
  // The NaN contour must not prevent the finite square from getting full coverage.
  EXPECT_EQ(red_at(c, 4, 4), 1.0f);
}

TEST(FillEdges, InfiniteCoordinatesStayInsideTheCanvas) {
  Canvas c(4, 4, Rgb{});
  const double inf = std::numeric_limits<double>::infinity();
  // Two vertical edges of opposite direction spanning infinite height; only finiteness of the
  // accumulator and colours is checked.
  const std::vector<Edge> edges{{{0.25, -inf}, {0.25, inf}}, {{0.75, inf}, {0.75, -inf}}};
  fill_edges(c, edges, BlendMode::Normal, WHITE, 0.0f);
  for (const float v : Scratch::fill_acc(c)) EXPECT_TRUE(fmath::is_finite(v));
  for (const Rgb& p : c.colour) EXPECT_TRUE(fmath::is_finite(p.r));
}

TEST(FillEdges, GlyphLikeEdgeListWithSolidColour) {
  Canvas c(4, 4, Rgb{});
  // A square given as four explicit edges, wound anticlockwise on screen.
  const std::vector<Edge> edges{{{0.25, 0.25}, {0.25, 0.75}},
                                {{0.25, 0.75}, {0.75, 0.75}},
                                {{0.75, 0.75}, {0.75, 0.25}},
                                {{0.75, 0.25}, {0.25, 0.25}}};
  fill_edges(c, edges, BlendMode::Normal, solid_paint(Rgb{0.5f, 0.25f, 1.0f}, 1.0f), 0.0f);
  // Row-major index of pixel (1,1), inside the square, which must take the exact paint colour;
  // pixel 0 lies outside and keeps the background.
  EXPECT_EQ(c.colour[1 * 4 + 1], (Rgb{0.5f, 0.25f, 1.0f}));
  EXPECT_EQ(c.colour[0], (Rgb{}));
}

TEST(FillPolygons, SameCallsOnTwoCanvasesAreBitIdentical) {
  auto paint = [](Canvas& c) {
    // Both canvases get the same seed and the same sequence of calls.
    c.seed = 99;
    const std::vector<std::vector<Point>> polys{
        {{0.1, 0.13}, {0.93, 0.27}, {0.41, 0.88}},
        {{0.3, 0.3}, {0.7, 0.35}, {0.62, 0.71}, {0.2, 0.6}, {0.5, 0.1}}};
    fill_polygons(c, polys, BlendMode::Screen, solid_paint(Rgb{0.9f, 0.2f, 0.4f}, 0.7f), 0.6f);
    fill_polygons(c, polys, BlendMode::Add, solid_paint(Rgb{0.1f, 0.3f, 0.2f}, 0.4f), 0.0f);
  };
  Canvas a(37, 29, Rgb{0.1f, 0.1f, 0.1f});
  Canvas b(37, 29, Rgb{0.1f, 0.1f, 0.1f});
  paint(a);
  paint(b);
  // Bit patterns are compared so that even differences in the last float bit fail.
  EXPECT_EQ(test::colour_bits(a), test::colour_bits(b));
}

}  // namespace
}  // namespace morvale::render
