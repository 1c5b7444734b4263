/*
 * Tests the text drawer: the returned width, alignment, baseline placement, glyph edge lists,
 * overlap blending and text set on an arc. The WithFonts fixture supplies the sans() and mono()
 * faces. Geometry is measured on the edges text_edges returns, using edge_box, and drawing is
 * measured on white-on-black canvases through red_at and ink. The last test ties the two together:
 * draw_text must equal fill_edges over the listed edges, bit for bit, in two passes.
 */
#include <gtest/gtest.h>

#include "render/fonts_fixture.hpp"

#include <vector>

#include "detail/canvas_scratch.hpp"
#include "fmath/fmath.hpp"
#include "render/text.hpp"
#include "render/test_support.hpp"

namespace morvale::render {
namespace {

class TextDrawing : public WithFonts {};

struct Box {
  // Bounds start inverted so that the first point sets all four; an empty edge list leaves them
  // inverted.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};

Box edge_box(const std::vector<Edge>& edges) {
  Box b;
  for (const Edge& e : edges) {
    for (const Point& p : {e.p0, e.p1}) {
      b.x0 = fmath::min(b.x0, p.x);
      b.y0 = fmath::min(b.y0, p.y);
      b.x1 = fmath::max(b.x1, p.x);
      b.y1 = fmath::max(b.y1, p.y);
    }
  }
  return b;
}

// Sum of the red plane: the ink a white-on-black drawing deposited.
double ink(const Canvas& c) {
  double sum = 0;
  for (const Rgb& p : c.colour) sum += p.r;
  return sum;
}

TEST_F(TextDrawing, EmptyTextAndSpacesDrawNothing) {
  Canvas c(64, 64, Rgb{});
  EXPECT_EQ(draw_text(c, sans(), "", 0.5, 0.5, 0.2, 0.1, TextAlign::Left, test::white()), 0.0);
  // Spaces have an advance but no outline. The returned width is size times the layout width and
  // is positive, yet no ink lands.
  const double w = draw_text(c, sans(), "   ", 0.1, 0.5, 0.2, 0.0, TextAlign::Left, test::white());
  EXPECT_EQ(w, 0.2 * layout_text(sans(), "   ", 0.0).width);
  EXPECT_GT(w, 0.0);
  EXPECT_EQ(ink(c), 0.0);
  // The fill accumulator must also be left empty after an outline-less run.
  EXPECT_TRUE(detail::CanvasScratch::fill_acc(c).empty());
}

TEST_F(TextDrawing, AlignmentMovesTheRunAndKeepsTheReturnedWidth) {
  const double x = 0.5, size = 0.1;
  // The tracking 0.02 is passed to layout_text as it stands, and the size then scales the whole
  // width.
  const double w = size * layout_text(sans(), "Morvale", 0.02).width;
  const Box left = edge_box(text_edges(sans(), "Morvale", x, 0.5, size, 0.02, TextAlign::Left));
  const Box centre = edge_box(text_edges(sans(), "Morvale", x, 0.5, size, 0.02, TextAlign::Centre));
  const Box right = edge_box(text_edges(sans(), "Morvale", x, 0.5, size, 0.02, TextAlign::Right));
  // An out-of-range alignment value 7 must place the run like Right.
  const Box other =
      edge_box(text_edges(sans(), "Morvale", x, 0.5, size, 0.02, static_cast<TextAlign>(7)));
  // Relative to Left, Centre shifts the run left by half the width and Right by the whole width.
  EXPECT_NEAR(left.x0 - centre.x0, w * 0.5, 1e-12);
  EXPECT_NEAR(left.x0 - right.x0, w, 1e-12);
  EXPECT_EQ(right.x0, other.x0);
  for (TextAlign a : {TextAlign::Left, TextAlign::Centre, TextAlign::Right}) {
    Canvas c(200, 200, Rgb{});
    // The width draw_text returns must equal w exactly, whatever the alignment.
    EXPECT_EQ(draw_text(c, sans(), "Morvale", x, 0.5, size, 0.02, a, test::white()), w);
  }
}

TEST_F(TextDrawing, BaselineSitsAtYAndAscendersRiseAboveIt) {
  // Canvas y grows downward, so the baseline is the box's largest y and the glyph tops have
  // smaller y.
  const Box b = edge_box(text_edges(sans(), "Hx", 0.1, 0.6, 0.2, 0.0, TextAlign::Left));
  EXPECT_NEAR(b.y1, 0.6, 1e-9);       // H and x stand on the baseline
  EXPECT_LT(b.y0, 0.6 - 0.1);         // cap height well above
  EXPECT_GT(b.y0, 0.6 - 0.2 * 0.85);  // but below the line height
  EXPECT_GT(b.x0, 0.1);               // side bearing
}

TEST_F(TextDrawing, TheCounterOfOStaysOpenAtAnySize) {
  for (double size : {0.25, 0.5, 0.9}) {
    Canvas c(200, 200, Rgb{});
    draw_text(c, sans(), "o", 0.5, 0.5 + size * 0.25, size, 0.0, TextAlign::Centre, test::white());
    const Box b =
        edge_box(text_edges(sans(), "o", 0.5, 0.5 + size * 0.25, size, 0.0, TextAlign::Centre));
    // The box centre, in pixels at 200 per unit, must fall in the o's counter.
    const auto cx = static_cast<std::uint64_t>((b.x0 + b.x1) * 0.5 * 200.0);
    const auto cy = static_cast<std::uint64_t>((b.y0 + b.y1) * 0.5 * 200.0);
    EXPECT_EQ(test::red_at(c, cx, cy), 0.0f) << size;  // the hole
    // Steps in from the left edge by 2% of the size in pixels, then one more pixel. For example,
    // size 0.5 is 100 px, so the sample lands 3 px inside the ring.
    const auto ring_x = static_cast<std::uint64_t>(b.x0 * 200.0 + size * 200.0 * 0.02);
    EXPECT_GT(test::red_at(c, ring_x + 1, cy), 0.9f) << size;  // the stroke left of it
  }
}

TEST_F(TextDrawing, OverlappingGlyphsBlendOnce) {
  // A tracking of minus one advance stacks the second l exactly on the first.
  const double advance = layout_text(sans(), "l", 0.0).width;
  Paint half = test::white();
  half.alpha = 0.5f;
  Canvas one(120, 120, Rgb{});
  Canvas two(120, 120, Rgb{});
  draw_text(one, sans(), "l", 0.4, 0.8, 0.7, 0.0, TextAlign::Left, half);
  draw_text(two, sans(), "ll", 0.4, 0.8, 0.7, -advance, TextAlign::Left, half);
  int interior = 0;
  for (std::size_t i = 0; i < one.colour.size(); ++i) {
    // Pixels the single l covers fully read exactly 0.5. In the doubled run they must still read
    // 0.5, not the 0.75 that a second blend at alpha 0.5 would give.
    if (one.colour[i].r == 0.5f) {
      ++interior;
      EXPECT_EQ(two.colour[i].r, 0.5f) << i;
    }
  }
  // Guards against a vacuous pass with too few fully covered pixels.
  EXPECT_GT(interior, 50);
}

TEST_F(TextDrawing, EdgeListIsEightPerQuadraticTenPerCubicOnePerLine) {
  std::vector<GlyphCurve> curves;
  ASSERT_TRUE(mono().outline(mono().glyph_index(U'S'), curves));
  std::size_t want = 0;
  for (const GlyphCurve& c : curves)
    want += c.kind == CurveKind::Line ? 1 : (c.kind == CurveKind::Quadratic ? 8 : 10);
  EXPECT_EQ(text_edges(mono(), "S", 0, 0.5, 0.2, 0.0, TextAlign::Left).size(), want);
  // The space adds no edges, so two S's give exactly twice as many.
  EXPECT_EQ(text_edges(mono(), "S S", 0, 0.5, 0.2, 0.0, TextAlign::Left).size(), 2 * want);
}

TEST_F(TextDrawing, EachGlyphsEdgesFollowInRunOrderFromItsPen) {
  const double size = 0.2, y = 0.5;
  const std::vector<Edge> one = text_edges(mono(), "S", 0.0, y, size, 0.0, TextAlign::Left);
  const std::vector<Edge> two = text_edges(mono(), "S S", 0.0, y, size, 0.0, TextAlign::Left);
  ASSERT_FALSE(one.empty());
  ASSERT_EQ(two.size(), 2 * one.size());  // the space has no outline
  // The third glyph's layout x, times size, is the second S's pen. With x = 0 and Left alignment,
  // its edges are the first S's shifted right by exactly that amount.
  const double pen = layout_text(mono(), "S S", 0.0).glyphs[2].x * size;
  EXPECT_GT(pen, 0.0);
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(two[i].p0, one[i].p0) << i;
    EXPECT_EQ(two[i].p1, one[i].p1) << i;
    const Edge& moved = two[one.size() + i];
    EXPECT_EQ(moved.p0, (Point{pen + one[i].p0.x, one[i].p0.y})) << i;
    EXPECT_EQ(moved.p1, (Point{pen + one[i].p1.x, one[i].p1.y})) << i;
  }
}

// Text set on a huge circle is compared with the straight line it approximates near its anchor.
TEST_F(TextDrawing, ArcTextAtTheTopIsUprightAndReadsLeftToRight) {
  const double radius = 1e5, size = 0.3;
  const double cx = 0.5, cy = 0.7 + radius;  // the baseline passes through (0.5, 0.7)
  Canvas arc(200, 200, Rgb{});
  Canvas straight(200, 200, Rgb{});
  // Angle −π/2 puts the anchor at the top of the circle. With radius 1e5 the arc is nearly
  // straight across the glyphs, so pixels must match centred straight text to within 2e-3.
  draw_text_on_arc(arc, sans(), "Fig", cx, cy, radius, -fmath::PI / 2.0, size, 0.0, test::white());
  draw_text(straight, sans(), "Fig", cx, 0.7, size, 0.0, TextAlign::Centre, test::white());
  EXPECT_GT(ink(straight), 100.0);
  for (std::size_t i = 0; i < arc.colour.size(); ++i)
    ASSERT_NEAR(arc.colour[i].r, straight.colour[i].r, 2e-3f) << i;
}

TEST_F(TextDrawing, ArcTextAtTheBottomStandsUpsideDownAndReadsRightToLeft) {
  const double radius = 1e5, size = 0.3;
  const double cx = 0.5, cy = 0.3 - radius;  // the baseline passes through (0.5, 0.3)
  Canvas arc(200, 200, Rgb{});
  Canvas straight(200, 200, Rgb{});
  // Angle π/2 puts the anchor at cy + radius = 0.3, the bottom of the circle.
  draw_text_on_arc(arc, sans(), "Fig", cx, cy, radius, fmath::PI / 2.0, size, 0.0, test::white());
  draw_text(straight, sans(), "Fig", cx, 0.3, size, 0.0, TextAlign::Centre, test::white());
  // Turned half a circle about the anchor (100, 60) in pixels.
  for (std::uint64_t y = 0; y < 120; ++y) {
    for (std::uint64_t x = 0; x < 200; ++x) {
      // A half turn about pixel (100, 60) maps the pixel centre x + 0.5 to 200 − (x + 0.5), which
      // is pixel 199 − x, and likewise y to 119 − y.
      ASSERT_NEAR(test::red_at(arc, x, y), test::red_at(straight, 199 - x, 119 - y), 2e-3f)
          << x << "," << y;
    }
  }
  EXPECT_GT(ink(arc), 100.0);
}

TEST_F(TextDrawing, ArcTextFollowsTheCircle) {
  // Glyphs centred on the right of the circle (angle 0) stand on its tangent, facing outward:
  // the ink lies right of the circle, between radius and radius + one line height.
  Canvas c(200, 200, Rgb{});
  // Radius 0.3 about the canvas centre, with angle 0 at the right; the size 0.12 sets the band
  // width checked below.
  draw_text_on_arc(c, mono(), "ab", 0.5, 0.5, 0.3, 0.0, 0.12, 0.0, test::white());
  double ink_inside = 0, ink_band = 0;
  for (std::uint64_t y = 0; y < 200; ++y) {
    for (std::uint64_t x = 0; x < 200; ++x) {
      const double d = fmath::hypot((static_cast<double>(x) + 0.5) / 200.0 - 0.5,
                                    (static_cast<double>(y) + 0.5) / 200.0 - 0.5);
      const double v = test::red_at(c, x, y);
      // Radius 0.29 leaves a 0.01 margin inside the circle for antialiased edges.
      if (d < 0.29) ink_inside += v;
      // The band from 0.3 to 0.42 spans radius to radius plus size, and x > 100 keeps only the
      // right half.
      if (d > 0.3 && d < 0.42 && x > 100) ink_band += v;
    }
  }
  EXPECT_EQ(ink_inside, 0.0);
  EXPECT_GT(ink_band, 50.0);
}

// The drawn string is the fill of the edges text_edges lists, bit for bit, whether its glyphs
// are flattened for the first time or taken from the face's store.
TEST_F(TextDrawing, DrawingFillsTheListedEdges) {
  struct Line {
    const char* text;
    double x, y, size, tracking;
    TextAlign align;
  };
  // The lines mix right, left and centre alignment, positive and negative tracking, non-ASCII
  // characters, and sizes from below 0.01 up to 0.3.
  const Line lines[] = {
      {"sha256 0f3a9c\u2026e41b07", 1.2, 0.9, 0.0118, 0.0, TextAlign::Right},
      {"morvale  \u00b7  strata  \u00b7  tide", 0.9, 0.95, 0.0175, 0.04, TextAlign::Right},
      {"Gallery \u2192 oo", 0.07, 0.3, 0.3, -0.05, TextAlign::Left},
      {"0x0000ff", 0.6, 0.7, 0.0062, 0.0, TextAlign::Centre},
  };
  // Translucent multiply paint with grain over a non-black background, so both blending and grain
  // are compared.
  const Paint paint{Rgb{0.2f, 0.3f, 0.1f}, 0.8f, 0.25f, BlendMode::Multiply};
  for (int pass = 0; pass < 2; ++pass) {
    for (const Line& l : lines) {
      for (const FontFace* face : {&sans(), &mono()}) {
        Canvas drawn(160, 128, Rgb{0.9f, 0.8f, 0.7f});
        // A copy, so both paths start from identical canvases.
        Canvas filled = drawn;
        draw_text(drawn, *face, l.text, l.x, l.y, l.size, l.tracking, l.align, paint);
        // fill_edges gets the paint's mode, a solid paint of its colour and alpha, and its grain,
        // which draw_text's output must reproduce.
        fill_edges(filled, text_edges(*face, l.text, l.x, l.y, l.size, l.tracking, l.align),
                   paint.mode, solid_paint(paint.colour, paint.alpha), paint.grain);
        EXPECT_EQ(test::colour_bits(drawn), test::colour_bits(filled)) << l.text;
        // Guards against both paths matching by drawing nothing.
        EXPECT_NE(test::colour_bits(drawn),
                  test::colour_bits(Canvas(160, 128, Rgb{0.9f, 0.8f, 0.7f})));
      }
    }
  }
}

}  // namespace
}  // namespace morvale::render
