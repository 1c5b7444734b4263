#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "render/glyph_outline.hpp"
#include "render/test_support.hpp"

namespace morvale::render {
namespace {

constexpr PointTag On = PointTag::OnCurve;
constexpr PointTag Off = PointTag::QuadraticControl;
constexpr PointTag Cub = PointTag::CubicControl;

std::vector<GlyphCurve> decompose(const std::vector<FontPoint>& pts,
                                  const std::vector<PointTag>& tags,
                                  const std::vector<std::uint16_t>& ends) {
  std::vector<GlyphCurve> out;
  decompose_contours(pts, tags, ends, out);
  return out;
}

GlyphCurve L(FontPoint a, FontPoint b) { return {CurveKind::Line, {a, b, {}, {}}}; }
GlyphCurve Q(FontPoint a, FontPoint c, FontPoint b) {
  return {CurveKind::Quadratic, {a, c, b, {}}};
}

void expect_curves(const std::vector<GlyphCurve>& got, const std::vector<GlyphCurve>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << i;
    const int n =
        got[i].kind == CurveKind::Line ? 2 : (got[i].kind == CurveKind::Quadratic ? 3 : 4);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(got[i].p[static_cast<std::size_t>(k)], want[i].p[static_cast<std::size_t>(k)])
          << i << ":" << k;
    }
  }
}

TEST(GlyphOutline, OnCurvePolygonBecomesLinesAndAClosingLine) {
  const auto curves = decompose({{0, 0}, {10, 0}, {10, 10}}, {On, On, On}, {2});
  expect_curves(curves,
                {L({0, 0}, {10, 0}), L({10, 0}, {10, 10}), L({10, 10}, {0, 0}), L({0, 0}, {0, 0})});
}

TEST(GlyphOutline, ImpliedOnCurvePointsAreExactHalves) {
  // Two off-curve points in a row imply an on-curve point halfway; odd coordinates halve exactly.
  const auto curves = decompose({{0, 0}, {3, 0}, {6, 5}, {1, 7}}, {On, Off, Off, On}, {3});
  expect_curves(curves, {Q({0, 0}, {3, 0}, {4.5f, 2.5f}), Q({4.5f, 2.5f}, {6, 5}, {1, 7}),
                         L({1, 7}, {0, 0}), L({0, 0}, {0, 0})});
}

TEST(GlyphOutline, ContourStartingOffCurveStartsAtItsFirstOnCurvePoint) {
  const auto curves = decompose({{0, 5}, {5, 5}, {5, 0}}, {Off, On, On}, {2});
  expect_curves(curves, {L({5, 5}, {5, 0}), Q({5, 0}, {0, 5}, {5, 5}), L({5, 5}, {5, 5})});
}

TEST(GlyphOutline, AllOffCurveContourStartsBetweenItsFirstTwoPoints) {
  const auto curves = decompose({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {Off, Off, Off, Off}, {3});
  expect_curves(curves, {Q({1, 0}, {2, 0}, {2, 1}), Q({2, 1}, {2, 2}, {1, 2}),
                         Q({1, 2}, {0, 2}, {0, 1}), Q({0, 1}, {0, 0}, {1, 0}), L({1, 0}, {1, 0})});
}

TEST(GlyphOutline, SeveralContoursAndCubicControls) {
  const auto curves = decompose({{0, 0}, {1, 0}, {2, 3}, {4, 4}, {9, 9}, {9, 8}},
                                {On, Cub, Cub, On, On, On}, {3, 5});
  ASSERT_EQ(curves.size(), 6u);
  EXPECT_EQ(curves[0].kind, CurveKind::Cubic);
  EXPECT_EQ(curves[0].p[3], (FontPoint{4, 4}));
  EXPECT_EQ(curves[1].kind, CurveKind::Line);  // back to the first point
  EXPECT_EQ(curves[2].p[0], curves[2].p[1]);   // closing line of the first contour
  expect_curves({curves[3], curves[4], curves[5]},
                {L({9, 9}, {9, 8}), L({9, 8}, {9, 9}), L({9, 9}, {9, 9})});
}

TEST(GlyphOutline, MalformedContourListsAppendNothing) {
  EXPECT_TRUE(decompose({{0, 0}, {1, 1}}, {On, On}, {5}).empty());  // end past the points
  EXPECT_TRUE(decompose({{0, 0}, {1, 1}}, {On}, {1}).empty());      // tags do not match
  EXPECT_EQ(decompose({{0, 0}, {1, 1}, {2, 2}}, {On, On, On}, {1, 1}).size(),
            3u);  // stops at the repeat
}

Point identity(FontPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

TEST(GlyphOutline, FlatteningGivesOneEdgePerLineEightPerQuadraticTenPerCubic) {
  const std::vector<GlyphCurve> curves = {
      L({0, 0}, {100, 0}),
      Q({100, 0}, {150, 50}, {100, 100}),
      {CurveKind::Cubic,
       {FontPoint{100, 100}, FontPoint{60, 130}, FontPoint{20, 130}, FontPoint{0, 100}}},
  };
  std::vector<Edge> edges;
  test::flatten_curves(std::span<const GlyphCurve>(curves).subspan(0, 1), identity, edges);
  EXPECT_EQ(edges.size(), 1u);
  edges.clear();
  test::flatten_curves(std::span<const GlyphCurve>(curves).subspan(1, 1), identity, edges);
  ASSERT_EQ(edges.size(), 8u);
  EXPECT_EQ(edges.front().p0, (Point{100, 0}));
  EXPECT_EQ(edges.back().p1, (Point{100, 100}));  // t = 1 lands exactly on the end point
  // t = 0.5: ((2 x 0.5 x 0.5) x 150 + 0.25 x 100) + 0.25 x 100 = 125 in x, 50 in y.
  EXPECT_EQ(edges[3].p1, (Point{125, 50}));
  edges.clear();
  test::flatten_curves(std::span<const GlyphCurve>(curves).subspan(2, 1), identity, edges);
  ASSERT_EQ(edges.size(), 10u);
  EXPECT_EQ(edges.front().p0, (Point{100, 100}));
  EXPECT_EQ(edges.back().p1, (Point{0, 100}));
  for (std::size_t i = 1; i < edges.size(); ++i) EXPECT_EQ(edges[i].p0, edges[i - 1].p1);
  edges.clear();
  test::flatten_curves(curves, identity, edges);
  EXPECT_EQ(edges.size(), 19u);
}

TEST(GlyphOutline, EdgeCountIsWhatFlatteningAppends) {
  const std::vector<GlyphCurve> curves = {
      L({0, 0}, {100, 0}),
      Q({100, 0}, {150, 50}, {100, 100}),
      {CurveKind::Cubic,
       {FontPoint{100, 100}, FontPoint{60, 130}, FontPoint{20, 130}, FontPoint{0, 100}}},
      L({0, 100}, {0, 0}),
  };
  EXPECT_EQ(test::flattened_edge_count({}), 0u);
  EXPECT_EQ(test::flattened_edge_count(curves), 20u);  // 1 + 8 + 10 + 1
  std::vector<Edge> edges;
  test::flatten_curves(curves, identity, edges);
  EXPECT_EQ(edges.size(), test::flattened_edge_count(curves));
}

TEST(GlyphOutline, QuadraticPiecesUseThirtyTwoBitWeights) {
  // The weights at t = 0.375 in 32-bit floats: ((k + k) t) p1 + (k k) p0, then + (t t) p2.
  const std::vector<GlyphCurve> curves = {Q({3, 7}, {1001, -3}, {17, 2049})};
  std::vector<Edge> edges;
  test::flatten_curves(curves, identity, edges);
  const float t = 0.375f, k = 1.0f - t;
  const float x = (((k + k) * t) * 1001.0f + (k * k) * 3.0f) + (t * t) * 17.0f;
  const float y = (((k + k) * t) * -3.0f + (k * k) * 7.0f) + (t * t) * 2049.0f;
  EXPECT_EQ(edges[2].p1, (Point{x, y}));
}

// The flattened outline and the edges flatten_curves gives for the same curves, bit for bit.
void expect_flat_matches_curves(const std::vector<GlyphCurve>& curves, std::size_t runs) {
  std::vector<FontPoint> points{{7, 7}};  // an earlier glyph's point: runs count from the base
  std::vector<std::uint32_t> run_ends;
  append_flat_outline(curves, 1, points, run_ends);
  const FlatOutline flat{std::span<const FontPoint>(points).subspan(1), run_ends};
  EXPECT_EQ(flat.run_ends.size(), runs);
  std::vector<Edge> want, got;
  test::flatten_curves(curves, identity, want);
  append_flat_edges(flat, identity, got);
  EXPECT_EQ(flat.edge_count(), want.size());
  EXPECT_EQ(test::edge_bits(got), test::edge_bits(want));
}

TEST(GlyphOutline, FlatOutlineGivesTheFlattenedEdgesInOrder) {
  const GlyphCurve cubic{
      CurveKind::Cubic,
      {FontPoint{100, 100}, FontPoint{60, 130}, FontPoint{20, 130}, FontPoint{0, 100}}};
  // One contour: each curve starts where the one before ended, so it is one run.
  expect_flat_matches_curves({L({0, 0}, {100, 0}), Q({100, 0}, {150, 50}, {100, 100}), cubic,
                              L({0, 100}, {0, 0}), L({0, 0}, {0, 0})},
                             1);
  // Two contours, and a curve that starts apart from the pen: three runs.
  expect_flat_matches_curves({L({0, 0}, {10, 0}), L({10, 0}, {0, 0}), L({50, 50}, {60, 50}),
                              L({60, 50}, {50, 50}), Q({1, 2}, {3, 4}, {5, 6})},
                             3);
  // -0 and +0 compare equal but map apart: a start on the other zero opens a run of its own.
  expect_flat_matches_curves({L({5, 0.0f}, {-0.0f, 3}), L({0.0f, 3}, {5, 0.0f})}, 2);
  expect_flat_matches_curves({}, 0);
}

}  // namespace
}  // namespace morvale::render