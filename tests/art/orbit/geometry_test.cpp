/*
 * Checks the Orbit layout: orbit_arcs shares the full turn among regions by size, starting at the
 * top (−π/2) with a gap around each arc; offset_angle maps a byte offset to an angle on those
 * arcs; arc_containing finds the arc holding an angle; orbit_geometry sizes the circle for a
 * canvas. Records come from orbit_record, which lays regions end to end, and geometry is read
 * through OrbitHarness.
 */
#include "orbit/geometry.hpp"

#include <gtest/gtest.h>

#include "art/orbit/orbit_fixture.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

using testing::orbit_record;

constexpr double PI = 3.14159265358979323846;

TEST(OrbitArcs, OneRegionLeavesHalfADegreeFreeAtTheTop) {
  // One region: a gap of π/360, half before the arc's start and half after its end.
  const analysis::Analysis a = orbit_record({5000});
  const std::vector<OrbitArc> arcs = orbit_arcs(a.regions);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_NEAR(arcs[0].start, -1.5664330036649108, 1e-15);  // −π/2 + π/720
  EXPECT_NEAR(arcs[0].end, 4.708025657254704, 1e-14);      // 3π/2 − π/720
}

TEST(OrbitArcs, ATinyRegionStillGetsAboutOnePointOneDegrees) {
  const analysis::Analysis a = orbit_record({1, 1000000000});
  const std::vector<OrbitArc> arcs = orbit_arcs(a.regions);
  ASSERT_EQ(arcs.size(), 2u);
  // 1.1 degrees before the rescaling, then shrunk with the rest to fill 2π less two gaps.
  EXPECT_NEAR(arcs[0].end - arcs[0].start, 0.019139976034306477, 1e-13);
  // Both widths plus two gaps of π/360 sum to 2π.
  EXPECT_NEAR(arcs[1].end - arcs[1].start, 6.246592038625337, 1e-12);
  EXPECT_NEAR(arcs[1].start - arcs[0].end, PI / 360, 1e-15);
  EXPECT_NEAR(arcs[1].end, 1.5 * PI - PI / 720, 1e-12);
}

TEST(OrbitArcs, EqualRegionsShareTheCircleEquallyAndZeroSizesStillGetArcs) {
  // Size 0 is included: equal sizes, even all zero, still split evenly.
  for (std::uint64_t size : {0ull, 1ull, 4096ull}) {
    const analysis::Analysis a = orbit_record({size, size, size, size});
    const std::vector<OrbitArc> arcs = orbit_arcs(a.regions);
    ASSERT_EQ(arcs.size(), 4u);
    const double each = (2 * PI - 4 * (PI / 360)) / 4;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(arcs[i].end - arcs[i].start, each, 1e-12) << size << " " << i;
      // Arc i starts after the half gap at the top plus i whole arcs and gaps.
      EXPECT_NEAR(arcs[i].start, -PI / 2 + PI / 720 + i * (each + PI / 360), 1e-12);
    }
  }
}

TEST(OrbitArcs, ManyRegionsNarrowTheGaps) {
  // 400 regions: the gap is (π/2)/400, below half a degree, and the arcs fill the rest.
  std::vector<std::uint64_t> sizes(400, 10);
  const analysis::Analysis a = orbit_record(sizes);
  const std::vector<OrbitArc> arcs = orbit_arcs(a.regions);
  // Half a degree for each of 400 gaps would take 200 degrees; at (π/2)/400 the gaps total a
  // quarter turn.
  const double gap = (PI / 2) / 400;
  EXPECT_NEAR(arcs[0].start, -PI / 2 + gap / 2, 1e-15);
  EXPECT_NEAR(arcs[1].start - arcs[0].end, gap, 1e-14);
  EXPECT_NEAR(arcs.back().end, 1.5 * PI - gap / 2, 1e-12);
  // No regions give no arcs.
  EXPECT_TRUE(orbit_arcs({}).empty());
}

TEST(OffsetAngle, PlacesOffsetsAndClampsTheOnesOutsideEveryRegion) {
  analysis::Analysis a = orbit_record({100, 200});
  const std::vector<OrbitArc> arcs = orbit_arcs(a.regions);
  // Offset 50 is halfway through the first region and 200 halfway through the second, so each
  // lands on its arc's midpoint.
  const double mid0 = (arcs[0].start + arcs[0].end) / 2;
  const double mid1 = (arcs[1].start + arcs[1].end) / 2;
  struct Case {
    std::uint64_t offset;
    double angle;
  };
  const Case cases[] = {
      {0, arcs[0].start},   {50, mid0},
      {100, arcs[1].start},                      // a region's end is the next one's start
      {200, mid1},          {300, arcs[1].end},  // the end of the input
      {5000, arcs[1].end},                       // beyond it
      {~0ull, arcs[1].end},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(offset_angle(a, arcs, c.offset), c.angle, 1e-12) << c.offset;
  }
}

TEST(OffsetAngle, ZeroLengthRegionsAndALateFirstRegion) {
  analysis::Analysis a = orbit_record({100, 0, 100});
  a.regions[0].offset = 40;  // nothing covers 0 .. 39
  a.regions[0].size = 60;
  const std::vector<OrbitArc> arcs = orbit_arcs(a.regions);
  EXPECT_NEAR(offset_angle(a, arcs, 0), arcs[0].start, 1e-15);
  // Offset 100 ends region 0 and is where the zero-length region 1 sits, yet it maps to the start
  // of region 2's arc.
  EXPECT_NEAR(offset_angle(a, arcs, 100), arcs[2].start, 1e-15);
  EXPECT_DOUBLE_EQ(offset_angle(a, {}, 10), -PI / 2);  // no arcs at all: the top
}

TEST(ArcContaining, GapsBelongToNoArc) {
  const analysis::Analysis a = orbit_record({100, 100});
  const std::vector<OrbitArc> arcs = orbit_arcs(a.regions);
  EXPECT_EQ(arc_containing(arcs, arcs[0].start), 0u);
  EXPECT_EQ(arc_containing(arcs, arcs[0].end), std::nullopt);  // end is excluded
  EXPECT_EQ(arc_containing(arcs, (arcs[0].end + arcs[1].start) / 2), std::nullopt);
  EXPECT_EQ(arc_containing(arcs, arcs[1].start + 1e-9), 1u);
  EXPECT_EQ(arc_containing(arcs, -PI / 2), std::nullopt);  // the top of the circle
}

TEST(OrbitGeometryTest, RadiusShrinksWhenThereAreSatellites) {
  analysis::Analysis a = orbit_record({100});
  // Fonts are loaded once and shared by both harnesses below.
  const render::Fonts fonts = render::load_fonts();
  {
    testing::OrbitHarness h(a, fonts, PaletteChoice::Paper, 400, 500);
    const OrbitGeometry g = h.geometry();
    // 0.5 and 0.625 are half of 1 and 1.25, the sides of a 400 × 500 canvas measured in canvas
    // widths.
    EXPECT_DOUBLE_EQ(g.cx, 0.5);
    EXPECT_DOUBLE_EQ(g.cy, 0.625);
    EXPECT_DOUBLE_EQ(g.r, 0.455);
    EXPECT_EQ(g.stroke_mode, render::BlendMode::Multiply);
    EXPECT_EQ(g.fill_mode, render::BlendMode::Normal);
  }
  // A library and a landscape 500 × 400 canvas together take the radius to 0.42, with the band's
  // inner edge at 0.6 of it.
  a.libraries.push_back({"libc.so.6", 3});
  testing::OrbitHarness h(a, fonts, PaletteChoice::Nocturne, 500, 400);
  const OrbitGeometry g = h.geometry();
  EXPECT_DOUBLE_EQ(g.r, 0.42);
  EXPECT_DOUBLE_EQ(g.band_in, 0.6 * 0.42);
  // Nocturne strokes and fills with Screen, where Paper strokes with Multiply and fills with
  // Normal.
  EXPECT_EQ(g.stroke_mode, render::BlendMode::Screen);
  EXPECT_EQ(g.fill_mode, render::BlendMode::Screen);
}

}  // namespace
}  // namespace morvale::art
