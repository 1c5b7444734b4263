/*
 * Tests the flux stroke helpers. offset_polyline moves each point of a polyline sideways along its
 * local normal. append_stroke_layers expands one FluxStroke into an optional outline layer, a body
 * layer and up to three fibre layers, with widths scaled by a pixel factor. flux_stroke_colour
 * picks a stroke's colour from the region kind, the palette and the cell statistics. The tests
 * check layer order, counts, widths, alpha and grain for each width band, and that each colour
 * call shown advances the generator by exactly one draw, even with an out-of-range index or no
 * regions.
 */
#include "flux/flux_strokes.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "render/stroke.hpp"

namespace morvale::art {
namespace {

// The line runs toward +x, so an offset of 0.01 lifts every y from 0.5 to 0.51 and leaves x alone.
TEST(OffsetPolyline, ShiftsAlongTheLocalNormal) {
  const std::vector<render::Point> line = {{0.1, 0.5}, {0.2, 0.5}, {0.3, 0.5}};
  const std::vector<render::Point> left = offset_polyline(line, 0.01);
  ASSERT_EQ(left.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(left[i].x, line[i].x);
    EXPECT_EQ(left[i].y, 0.51);
  }
  // Down the page (+y) the normal points to -x.
  const std::vector<render::Point> down =
      offset_polyline(std::vector<render::Point>{{0.5, 0.1}, {0.5, 0.3}}, 0.25);
  // For the vertical line the offset of 0.25 moves x from 0.5 to 0.25, with y kept.
  EXPECT_EQ(down[0], (render::Point{0.25, 0.1}));
  EXPECT_EQ(down[1], (render::Point{0.25, 0.3}));
  // A lone point has no direction and stays put; so does an empty list.
  EXPECT_EQ(offset_polyline(std::vector<render::Point>{{0.4, 0.4}}, 0.3),
            (std::vector<render::Point>{{0.4, 0.4}}));
  EXPECT_TRUE(offset_polyline(std::vector<render::Point>{}, 0.3).empty());
}

// Builds a horizontal stroke at y = 0.5 with points 0.005 apart from x = 0.2, so any fibre offset
// shows purely in y.
FluxStroke straight_stroke(double width, std::size_t points) {
  FluxStroke s;
  for (std::size_t i = 0; i < points; ++i) s.points.push_back({0.2 + 0.005 * i, 0.5});
  s.width = width;
  s.colour = render::Rgb{0.4f, 0.5f, 0.6f};
  return s;
}

TEST(StrokeLayers, OutlineBodyAndFibresByWidth) {
  // Outline on, in a near-black colour at alpha 0.85 with normal blending.
  const OutlineSetting on{true, render::Rgb{0.1f, 0.1f, 0.1f}, 0.85f, render::BlendMode::Normal};
  struct Case {
    double width;
    std::size_t points;
    bool main_stroke;
    std::vector<double> fibre_offsets;  // in units of the width
    bool outline;
  };
  // Width and point count decide the layers: 0.02 gives three fibres, 0.01 two, three points none,
  // and a 0.007 fine stroke neither fibres nor outline.
  const std::vector<Case> cases = {
      {0.02, 10, true, {-0.2067, 0.0, 0.2067}, true},
      {0.01, 10, true, {-0.155, 0.155}, true},
      {0.01, 3, true, {}, true},      // too few points for fibres
      {0.007, 10, false, {}, false},  // too thin, and fine strokes have no outline
  };
  for (const Case& c : cases) {
    std::vector<StrokeLayer> layers;
    std::vector<std::vector<render::Point>> fibres;
    fibres.reserve(3);
    const FluxStroke stroke = straight_stroke(c.width, c.points);
    // A pixel scale of 1000 makes a body half-width of width × 500, e.g. 0.02 → 10.
    append_stroke_layers(stroke, c.main_stroke, on, 1000.0, layers, fibres);
    // Layers come outline first, then body, then fibres, so without an outline the body is layer
    // 0.
    const std::size_t first_fibre = c.outline ? 2 : 1;
    ASSERT_EQ(layers.size(), first_fibre + c.fibre_offsets.size()) << c.width;
    if (c.outline) {
      // The outline margin m = min(0.0022, max(0.0007, 0.16 w)) on each side.
      const double m = c.width * 0.16 < 0.0022 ? c.width * 0.16 : 0.0022;
      EXPECT_NEAR(layers[0].half_width, (c.width + 2 * m) * 500.0, 1e-9);
      EXPECT_EQ(layers[0].paint.alpha, 0.85f);
      EXPECT_EQ(layers[0].paint.grain, 0.0f);
    }
    const StrokeLayer& body = layers[first_fibre - 1];
    EXPECT_NEAR(body.half_width, c.width * 500.0, 1e-9);
    EXPECT_EQ(body.paint.colour, stroke.colour);
    EXPECT_EQ(body.paint.grain, 0.12f);
    for (std::size_t l = 0; l < c.fibre_offsets.size(); ++l) {
      const StrokeLayer& f = layers[first_fibre + l];
      // Fibre offsets are measured from the stroke's y of 0.5, e.g. 0.2067 × 0.02 ≈ 0.00413 for
      // the outer fibres of the widest case.
      EXPECT_NEAR(f.points[0].y - 0.5, c.fibre_offsets[l] * c.width, 1e-4 * c.width);
      // A fibre's half-width is 0.035 of the stroke width in pixels: 0.7 for width 0.02.
      EXPECT_NEAR(f.half_width, 1000.0 * (0.07 * c.width * 0.5), 1e-9);
      EXPECT_EQ(f.paint.alpha, 0.35f);
      EXPECT_EQ(f.paint.grain, 0.3f);
    }
  }
}

TEST(FluxStrokeColour, DrawsOnceAndClampsTheRegionIndex) {
  Palette palette;
  // Accents differ only in red, so a different accent index shows in the result.
  for (std::size_t i = 0; i < 6; ++i) palette.accents[i] = render::Rgb{0.1f * i, 0.5f, 0.5f};
  palette.ink = render::Rgb{0.1f, 0.1f, 0.1f};
  palette.muted = render::Rgb{0.5f, 0.5f, 0.5f};
  std::vector<analysis::Region> regions(2);
  regions[0].kind = analysis::RegionKind::Code;
  regions[1].kind = analysis::RegionKind::TextData;
  CellStats cell;
  cell.mean_byte = 0.35;
  // The twin shares the seed and serves as the yardstick for how many draws the call made.
  seeds::ArtRng rng = seeds::ArtRng::from_seed(10), twin = seeds::ArtRng::from_seed(10);
  // Index 7 reads the last region's kind but keeps its own lightness step.
  const render::Rgb far = flux_stroke_colour(regions, palette, 7, cell, rng);
  // One next_f64 on the twin must reproduce the generator state after the colour call.
  twin.next_f64();
  EXPECT_EQ(rng, twin);
  seeds::ArtRng again = seeds::ArtRng::from_seed(10);
  // Eight text-data regions make index 7 valid with the same kind, so equal colours show the
  // clamped lookup matched it.
  std::vector<analysis::Region> text_only(8);
  for (analysis::Region& r : text_only) r.kind = analysis::RegionKind::TextData;
  EXPECT_EQ(flux_stroke_colour(text_only, palette, 7, cell, again), far);
  // No regions at all: no crash, one draw.
  seeds::ArtRng lone = seeds::ArtRng::from_seed(10);
  // An empty region list; the result is ignored, only the draw count is checked.
  flux_stroke_colour({}, palette, 3, cell, lone);
  EXPECT_EQ(lone, twin);
}

TEST(FluxStrokeColour, TextAndNoiseLeanTowardTheirAccents) {
  Palette palette;
  // All accents grey except accent 5 red and accent 3 blue, so a lean toward either shows clearly.
  for (std::size_t i = 0; i < 6; ++i) palette.accents[i] = render::Rgb{0.5f, 0.5f, 0.5f};
  palette.accents[5] = render::Rgb{1.0f, 0.0f, 0.0f};
  palette.accents[3] = render::Rgb{0.0f, 0.0f, 1.0f};
  std::vector<analysis::Region> regions(1);
  regions[0].kind = analysis::RegionKind::Code;
  CellStats text, noise;
  text.printable_ratio = 0.9;
  noise.entropy = 0.97;
  // Both generators start from the same seed, so only the cell statistics separate the two
  // colours.
  seeds::ArtRng a = seeds::ArtRng::from_seed(1), b = seeds::ArtRng::from_seed(1);
  const render::Rgb reddish = flux_stroke_colour(regions, palette, 0, text, a);
  const render::Rgb bluish = flux_stroke_colour(regions, palette, 0, noise, b);
  EXPECT_GT(reddish.r, reddish.b + 0.2f);
  EXPECT_GT(bluish.b, bluish.r + 0.2f);
}

}  // namespace
}  // namespace morvale::art
