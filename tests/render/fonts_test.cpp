/*
 * Tests the two bundled font faces, loaded once per suite by `WithFonts`, against the face data:
 * line metrics, advances and glyph lookups in font units, and text layout scaled by `line_unit()`.
 * `line_unit()` is the reciprocal of ascender minus descender, so 932 + 189 = 1121 for sans and
 * 1901 + 483 = 2384 for mono. Further tests cover UTF-8 decoding, unmapped characters, outlines as
 * closed contours, parse failures, and the face's stored flat outlines and kept lookups checked
 * against direct computation.
 */
#include <gtest/gtest.h>

#include "render/fonts_fixture.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/fonts.hpp"
#include "render/glyph_outline.hpp"
#include "render/test_support.hpp"
#include "render/text.hpp"

namespace morvale::render {
namespace {

class FontsTest : public WithFonts {};

TEST_F(FontsTest, FacesReportTheirLineMetrics) {
  EXPECT_EQ(sans().ascender(), 932);
  EXPECT_EQ(sans().descender(), -189);
  EXPECT_EQ(sans().line_unit(), 1.0 / 1121.0);
  EXPECT_EQ(mono().ascender(), 1901);
  EXPECT_EQ(mono().descender(), -483);
  EXPECT_EQ(mono().line_unit(), 1.0 / 2384.0);
  // Platform 0 encoding 3 and platform 3 encoding 1.
  EXPECT_EQ(sans().unicode_subtable_count(), 2u);
  EXPECT_EQ(mono().unicode_subtable_count(), 2u);
  // Neither face has `kern` pairs.
  EXPECT_EQ(sans().kerning(36, 58), 0);
}

// A glyph id equal to `glyph_count()` is one past the last valid id, so it has no advance.
TEST_F(FontsTest, AdvancesPastTheGlyphCountHaveNoValue) {
  EXPECT_FALSE(sans().advance(static_cast<std::uint16_t>(sans().glyph_count())).has_value());
  EXPECT_TRUE(sans().advance(static_cast<std::uint16_t>(sans().glyph_count() - 1)).has_value());
}

// Tracking is added after each glyph, so A sits at x 0, W sits at 641 units plus 0.04, and the
// width drops the final tracking: (641 + 921) / 1121 + 0.04.
TEST_F(FontsTest, LayoutOfAWInTheSansFace) {
  const double tracking = 0.04;
  const TextRun run = layout_text(sans(), "AW", tracking);
  ASSERT_EQ(run.glyphs.size(), 2u);
  const double unit = 1.0 / 1121.0;
  EXPECT_EQ(run.glyphs[0].glyph, 36);
  EXPECT_EQ(run.glyphs[1].glyph, 58);
  EXPECT_EQ(run.glyphs[0].x, 0.0);
  EXPECT_EQ(run.glyphs[0].advance, 641.0 * unit);
  EXPECT_EQ(run.glyphs[1].x, 641.0 * unit + tracking);
  EXPECT_EQ(run.glyphs[1].advance, 921.0 * unit);
  EXPECT_EQ(run.width, ((641.0 * unit + tracking) + (921.0 * unit + tracking)) - tracking);
}

// The 94 characters from '!' to '~' all map to real glyphs; tracking only adds between them,
// giving n·advance + (n − 1)·0.1.
TEST_F(FontsTest, EveryPrintableAsciiCharacterAdvances1233InTheMonoFace) {
  std::string text;
  for (char c = '!'; c <= '~'; ++c) text.push_back(c);
  const TextRun run = layout_text(mono(), text, 0.0);
  ASSERT_EQ(run.glyphs.size(), text.size());
  for (const PlacedGlyph& g : run.glyphs) {
    EXPECT_NE(g.glyph, 0);
    EXPECT_EQ(g.advance, 1233.0 / 2384.0);
  }
  const double n = static_cast<double>(text.size());
  const TextRun tracked = layout_text(mono(), text, 0.1);
  EXPECT_NEAR(tracked.width, n * (1233.0 / 2384.0) + (n - 1.0) * 0.1, 1e-12);
}

TEST_F(FontsTest, ArrowIsUnmappedInSansAndMappedInMono) {
  // U+2192 maps to glyph 0 in the sans face, which still advances 500 units and has its own
  // curves.
  const TextRun s = layout_text(sans(), "\u2192", 0.0);
  ASSERT_EQ(s.glyphs.size(), 1u);
  EXPECT_EQ(s.glyphs[0].glyph, 0);
  EXPECT_EQ(s.glyphs[0].advance, 500.0 / 1121.0);
  // The fallback glyph is drawn with its own outline.
  std::vector<GlyphCurve> curves;
  EXPECT_TRUE(sans().outline(0, curves));
  EXPECT_FALSE(curves.empty());
  const TextRun m = layout_text(mono(), "\u2192", 0.0);
  ASSERT_EQ(m.glyphs.size(), 1u);
  EXPECT_NE(m.glyphs[0].glyph, 0);
}

TEST_F(FontsTest, EmptyTextAndTracking) {
  // Empty text has zero width for zero, positive and negative tracking.
  for (double tracking : {0.0, 0.3, -0.3}) {
    const TextRun run = layout_text(sans(), "", tracking);
    EXPECT_TRUE(run.glyphs.empty());
    EXPECT_EQ(run.width, 0.0);
  }
  const TextRun plain = layout_text(sans(), "moon", 0.0);
  // Negative tracking pulls later glyphs left and makes the run narrower than the sum of its
  // advances.
  const TextRun tight = layout_text(sans(), "moon", -0.2);
  double advances = 0;
  for (const PlacedGlyph& g : plain.glyphs) advances += g.advance;
  EXPECT_NEAR(plain.width, advances, 1e-12);
  EXPECT_LT(tight.width, advances);
  EXPECT_LT(tight.glyphs[3].x, plain.glyphs[3].x);
}

TEST_F(FontsTest, OneGlyphPerCharacterIncludingMultiByteOnes) {
  // "é" is two bytes of UTF-8 and one character; an ill-formed byte becomes one U+FFFD.
  const TextRun run = layout_text(sans(), "a\xC3\xA9z\xFF", 0.0);
  ASSERT_EQ(run.glyphs.size(), 4u);
  EXPECT_NE(run.glyphs[1].glyph, 0);
  // The decoded é must give the same glyph as looking up U+00E9 directly.
  EXPECT_EQ(run.glyphs[1].glyph, sans().glyph_index(U'\u00E9'));
}

TEST_F(FontsTest, SpaceHasNoOutline) {
  std::vector<GlyphCurve> curves;
  EXPECT_FALSE(sans().outline(sans().glyph_index(U' '), curves));
  EXPECT_TRUE(curves.empty());
  // An out-of-range glyph id also reports no outline.
  EXPECT_FALSE(sans().outline(static_cast<std::uint16_t>(sans().glyph_count()), curves));
}

TEST_F(FontsTest, OutlinesAreClosedContoursInFontUnits) {
  std::vector<GlyphCurve> curves;
  ASSERT_TRUE(sans().outline(sans().glyph_index(U'o'), curves));
  // Each contour ends with a line back to its start, so every curve starts where the previous
  // one ended, except at a contour's first curve.
  auto end_of = [](const GlyphCurve& c) {
    // The end point is p[1] for a line, p[2] for a quadratic and p[3] otherwise.
    return c.kind == CurveKind::Line ? c.p[1] : (c.kind == CurveKind::Quadratic ? c.p[2] : c.p[3]);
  };
  int contours = 0;
  FontPoint start = curves[0].p[0];
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // A curve that does not start where the previous one ended opens a new contour, so the
    // previous contour must have returned to its start.
    if (i > 0 && !(curves[i].p[0] == end_of(curves[i - 1]))) {
      EXPECT_EQ(end_of(curves[i - 1]), start);
      start = curves[i].p[0];
      ++contours;
    }
  }
  EXPECT_EQ(end_of(curves.back()), start);
  // The letter o has exactly two contours.
  EXPECT_EQ(contours + 1, 2);  // outer and inner ring
  // Loose bounds on start points show the coordinates are raw font units, not scaled.
  for (const GlyphCurve& c : curves) {
    EXPECT_GE(c.p[0].y, -20.0f);
    EXPECT_LE(c.p[0].y, 600.0f);
  }
}

TEST(FontFaceParse, GarbageIsAnErrorValue) {
  const std::vector<std::uint8_t> garbage(64, 0xAB);
  EXPECT_FALSE(FontFace::parse(garbage, 0).has_value());
  // Both the 64 filler bytes and empty input give an empty result rather than a face.
  EXPECT_FALSE(FontFace::parse({}, 0).has_value());
}

TEST(FontFaceParseDeathTest, ABrokenBundledFaceStopsTheProgram) {
  const std::vector<std::uint8_t> garbage(64, 0xAB);
  // Unlike `FontFace::parse`, this call ends the process, and the message must contain "bundled
  // font".
  EXPECT_DEATH(parse_bundled_face(garbage), "bundled font");
}

// An arbitrary transform with scale, offset and y flip, applied identically to both paths so their
// edges can be compared bit for bit.
Point scaled(FontPoint p) {
  return {static_cast<double>(p.x) * 0.37 + 1.0, 2.0 - static_cast<double>(p.y) * 0.37};
}

// Every glyph of both faces, flattened through the face's store (in an order that revisits
// glyphs after others have been added), against its outline flattened directly.
TEST_F(FontsTest, StoredFlatOutlinesGiveTheEdgesOfTheOutlines) {
  for (const FontFace* face : {&sans(), &mono()}) {
    const auto n = static_cast<std::uint32_t>(face->glyph_count());
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
      for (std::uint32_t k = 0; k < n; ++k) {
        // Multiplying by 7919 modulo n scatters the visiting order; the second pass shifts it by
        // 13.
        const auto glyph = static_cast<std::uint16_t>((k * 7919u + pass * 13u) % n);
        std::vector<GlyphCurve> curves;
        const bool outlined = face->outline(glyph, curves);
        FlatOutline flat;
        // The stored flat outline must exist exactly when the curve outline does.
        ASSERT_EQ(face->flat_outline(glyph, flat), outlined) << glyph;
        if (!outlined) continue;
        std::vector<Edge> want, got;
        test::flatten_curves(curves, scaled, want);
        append_flat_edges(flat, scaled, got);
        ASSERT_EQ(test::edge_bits(got), test::edge_bits(want)) << glyph;
      }
    }
    FlatOutline flat;
    // An id past the count and the space glyph both have no stored flat outline.
    EXPECT_FALSE(face->flat_outline(static_cast<std::uint16_t>(n), flat));
    EXPECT_FALSE(face->flat_outline(face->glyph_index(U' '), flat));
  }
}

// Glyph ids and advances are looked up once and kept; asking again, in any order, gives the
// same answers as the first time, for characters in and beyond ASCII.
TEST_F(FontsTest, KeptGlyphIdsAndAdvancesAnswerAsTheFirstLookUp) {
  // Mixes ASCII letters, space, control characters, and characters beyond ASCII, including the
  // arrow that sans lacks.
  const std::u32string chars = U"AWo 0x~\u00b7\u2026\u2192\x7f\x01\u00e9";
  // Missing advances become -1 so that whole lookup sequences can be compared as one vector.
  const auto advance_or_none = [](std::optional<std::uint16_t> a) -> std::int64_t {
    return a ? *a : -1;
  };
  // Records each character's glyph id followed by its advance, then ends with the advance for an
  // id past the count.
  const auto look = [&](const FontFace& face) {
    std::vector<std::int64_t> seen;
    for (char32_t c : chars) {
      const std::uint16_t g = face.glyph_index(c);
      seen.push_back(g);
      seen.push_back(advance_or_none(face.advance(g)));
    }
    seen.push_back(advance_or_none(face.advance(static_cast<std::uint16_t>(face.glyph_count()))));
    return seen;
  };
  const auto first = look(sans());
  EXPECT_EQ(first[0], 36);      // A
  EXPECT_EQ(first[1], 641);     // its advance
  EXPECT_EQ(first.back(), -1);  // no advance past the glyph count
  // A second lookup over the same characters must reproduce the first exactly.
  EXPECT_EQ(look(sans()), first);
  const auto mono_first = look(mono());
  EXPECT_EQ(mono_first[1], 1233);
  EXPECT_EQ(look(mono()), mono_first);
}

}  // namespace
}  // namespace morvale::render
