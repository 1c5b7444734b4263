#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "art/mat.hpp"
#include "art/palette.hpp"
#include "render/fonts.hpp"

namespace morvale::art {
namespace {

const render::Paint WHITE{render::Rgb{1, 1, 1}, 1.0f, 0.0f, render::BlendMode::Normal};

float red(const render::Canvas& c, std::uint64_t x, std::uint64_t y) {
  return c.colour[y * c.width + x].r;
}

// A 10 × 10 canvas has scale 10: one canvas unit is ten pixels.
TEST(FillRectExact, CutPixelsReceiveExactlyTheirCoveredFraction) {
  render::Canvas c(10, 10, render::Rgb{0, 0, 0});
  fill_rect_exact(c, 0.125, 0.2, 0.5, 0.35, WHITE);  // pixels 1.25 .. 5 across, 2 .. 3.5 down
  EXPECT_EQ(red(c, 0, 2), 0.0f);
  EXPECT_FLOAT_EQ(red(c, 1, 2), 0.75f);
  EXPECT_FLOAT_EQ(red(c, 2, 2), 1.0f);
  EXPECT_FLOAT_EQ(red(c, 4, 2), 1.0f);
  EXPECT_EQ(red(c, 5, 2), 0.0f);  // the right edge lies exactly on a pixel boundary
  EXPECT_FLOAT_EQ(red(c, 1, 3), 0.375f);
  EXPECT_FLOAT_EQ(red(c, 3, 3), 0.5f);
  EXPECT_EQ(red(c, 3, 4), 0.0f);
  EXPECT_EQ(red(c, 3, 1), 0.0f);
}

TEST(FillRectExact, CornerOrderDoesNotMatter) {
  render::Canvas a(10, 10, render::Rgb{0, 0, 0});
  render::Canvas b(10, 10, render::Rgb{0, 0, 0});
  fill_rect_exact(a, 0.13, 0.21, 0.77, 0.64, WHITE);
  fill_rect_exact(b, 0.77, 0.64, 0.13, 0.21, WHITE);
  EXPECT_EQ(a.colour, b.colour);
}

TEST(FillRectExact, NotANumberAndHugeValuesAreSafe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  render::Canvas c(8, 8, render::Rgb{0, 0, 0});
  // A NaN corner coordinate yields the other one: an empty span, nothing drawn.
  fill_rect_exact(c, nan, 0.1, 0.6, 0.9, WHITE);
  fill_rect_exact(c, nan, nan, nan, nan, WHITE);
  fill_rect_exact(c, 0.1, nan, 0.6, 0.9, WHITE);
  for (const render::Rgb& p : c.colour) EXPECT_EQ(p.r, 0.0f);
  // Beyond every edge: the whole canvas, each pixel once at full coverage.
  fill_rect_exact(c, -inf, -1e300, inf, 1e300,
                  render::Paint{render::Rgb{1, 1, 1}, 0.5f, 0.0f, render::BlendMode::Normal});
  for (const render::Rgb& p : c.colour) EXPECT_FLOAT_EQ(p.r, 0.5f);
  // Entirely outside.
  render::Canvas d(8, 8, render::Rgb{0, 0, 0});
  fill_rect_exact(d, 2.0, 2.0, 3.0, 3.0, WHITE);
  fill_rect_exact(d, -3.0, -3.0, -2.0, -2.0, WHITE);
  for (const render::Rgb& p : d.colour) EXPECT_EQ(p.r, 0.0f);
}

// On a 100-pixel canvas the mat edge 0.068 falls at 6.8 pixels: row 6 is 0.8 inside the top
// strip, and the pixels of row 6 left of the art are blended again, 0.2, by the left strip.
TEST(DrawMat, EdgesAreAntialiasedAndSeamPixelsBlendOncePerStrip) {
  render::Canvas c(100, 125, render::Rgb{0, 0, 0});
  draw_mat(c, MatExtents{1.0, 1.25, 1.0, 1.25});
  const float m = mat_colour().r;
  const float after_top = m * 0.8f;
  const float seam = (m - after_top) * 0.2f + after_top;
  EXPECT_FLOAT_EQ(red(c, 50, 0), m);
  EXPECT_NEAR(red(c, 50, 6), after_top, 1e-6);  // top strip only
  EXPECT_NEAR(red(c, 3, 6), seam, 1e-6);        // top, then left strip
  EXPECT_NEAR(red(c, 6, 50), after_top, 1e-6);  // left strip's inner edge
  EXPECT_NEAR(red(c, 93, 50), m * 0.8f, 1e-6);  // right strip from 93.2
  EXPECT_EQ(red(c, 50, 50), 0.0f);              // the art inside stays untouched
  EXPECT_EQ(red(c, 7, 7), 0.0f);
  // Bottom band from 125 − 15.5 = 109.5 pixels.
  EXPECT_EQ(red(c, 50, 108), 0.0f);
  EXPECT_NEAR(red(c, 50, 109), m * 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(red(c, 50, 124), m);
}

// Where the rounded pixel size reaches past the artwork's proportions, the mat's inner edges
// stay at the proportions and its outer edges take in the last partial pixels. 100 × 126
// pixels is portrait art (1 × 1.25) with a bottom band from 109.5 to 126 pixels instead of
// 125; 179 × 100 is landscape art (16/9 × 1) with the right strip from 170.98 pixels (column
// 170 covered 0.0222) out to 179 instead of 177.78.
TEST(DrawMat, InnerEdgesFollowTheProportionsAndOuterEdgesTheLastPixel) {
  struct Row {
    std::uint64_t width, height;
    MatExtents extents;
    std::uint64_t x, y;  // a pixel cut by an inner edge
    float share;         // its covered fraction
  };
  const Row rows[] = {
      {100, 126, {1.0, 1.25, 1.0, 126.0 / 100.0}, 50, 109, 0.5f},
      {179, 100, {16.0 / 9.0, 1.0, 179.0 / 100.0, 1.0}, 170, 50, 0.022222f},
  };
  const float m = mat_colour().r;
  for (const Row& r : rows) {
    render::Canvas c(r.width, r.height, render::Rgb{0, 0, 0});
    draw_mat(c, r.extents);
    for (std::uint64_t x = 0; x < r.width; ++x) EXPECT_FLOAT_EQ(red(c, x, r.height - 1), m) << x;
    // The last column is mat as the first is, seam rows (blended once per strip) included.
    for (std::uint64_t y = 0; y < r.height; ++y) {
      EXPECT_FLOAT_EQ(red(c, r.width - 1, y), red(c, 0, y)) << y;
    }
    EXPECT_NEAR(red(c, r.x, r.y), m * r.share, 1e-5) << r.width << " x " << r.height;
    EXPECT_EQ(red(c, r.width / 2, r.height / 2), 0.0f);  // the art inside stays untouched
  }
}

TEST(Caption, TitleIsCutAfter44Characters) {
  const std::string s44(44, 'a');
  EXPECT_EQ(caption_title(s44), s44);
  EXPECT_EQ(caption_title(s44 + "b"), std::string(43, 'a') + "\u2026");
  // Cut by characters, never inside one: 45 two-byte letters keep 43 of them.
  std::string accented;
  for (int i = 0; i < 45; ++i) accented += "\u00E9";
  std::string expected;
  for (int i = 0; i < 43; ++i) expected += "\u00E9";
  EXPECT_EQ(caption_title(accented), expected + "\u2026");
  EXPECT_EQ(caption_title(""), "");
}

// Control characters have no glyph: each one is drawn as a space, nothing else changes.
TEST(Caption, TitleDrawsControlCharactersAsSpaces) {
  const struct {
    std::string name, title;
  } cases[] = {
      {"two\nlines", "two lines"},
      {"a\tb\rc\x01\x1f\x7f"
       "d",
       "a b c   d"},
      {"c1\u0085\u009f\u0080end", "c1   end"},
      {"\u00a0kept\u00e9", "\u00a0kept\u00e9"},  // U+00A0 is no control
      {"bad\xc2\xff\x80", "bad\xc2\xff\x80"},    // ill-formed bytes stay as they are
      {"end\xc2", "end\xc2"},
      {std::string(44, '\n'), std::string(44, ' ')},
      {std::string(45, '\n'), std::string(43, ' ') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(caption_title(c.name), c.title) << c.name;
}

TEST(Caption, StyleLineIsLowerCaseWithTheVariationNumber) {
  EXPECT_EQ(caption_style_line(Style::Orbit, "Nocturne", 0),
            "morvale  \u00B7  orbit  \u00B7  nocturne");
  EXPECT_EQ(caption_style_line(Style::Flux, "Paper", 4294967295u),
            "morvale  \u00B7  flux  \u00B7  paper  \u00B7  no. 4294967295");
  EXPECT_EQ(caption_style_line(Style::Mosaic, "Tide", 3),
            "morvale  \u00B7  mosaic  \u00B7  tide  \u00B7  no. 3");
}

TEST(Caption, HashLineShowsBothEndsOfTheDigest) {
  analysis::Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 8);
  EXPECT_EQ(caption_hash_line(digest), "sha256 000810182028\u2026e8f0f8");
}

class CaptionFacts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = new render::Fonts(render::load_fonts()); }
  static void TearDownTestSuite() { delete fonts_; }

  static std::string facts(const std::string& kind, const std::string& arch, double w) {
    analysis::Analysis a;
    a.kind_label = kind;
    a.arch_label = arch;
    a.size = 1234567;
    a.regions.resize(3);
    a.mean_entropy = 0.5;
    const Palette palette;
    return caption_texts(*fonts_, a, {Style::Flux, &palette, 0, w, 1.25, {}}).facts;
  }

  static inline render::Fonts* fonts_ = nullptr;
};

// The mono face advances about 0.0061 canvas units per character at this size, so a portrait
// canvas (W = 1) allows about 90 characters and a landscape one at 1500 × 843 about 172.
TEST_F(CaptionFacts, PartsAreDroppedFromTheEndDownToTwo) {
  const std::string sep = "  \u00B7  ";
  const std::string tail = "1,234,567 bytes" + sep + "3 regions" + sep + "H 4.00 bits/byte";
  EXPECT_EQ(facts("PE32+ executable", "x86-64", 1.0),
            "PE32+ executable" + sep + "x86-64" + sep + tail);
  const std::string kind30(30, 'k');
  EXPECT_EQ(facts(kind30, "x86-64", 1.0),
            kind30 + sep + "x86-64" + sep + "1,234,567 bytes" + sep + "3 regions");
  EXPECT_EQ(facts(kind30, "x86-64", 1500.0 / 843.0), kind30 + sep + "x86-64" + sep + tail);
  const std::string kind100(100, 'k');
  EXPECT_EQ(facts(kind100, "x86-64", 1.0), kind100 + sep + "x86-64");  // still too wide: kept
  EXPECT_EQ(facts(kind100, "", 1.0), kind100 + sep + "1,234,567 bytes");
  EXPECT_EQ(facts("", "", 1.0), sep + tail);
}

}  // namespace
}  // namespace morvale::art