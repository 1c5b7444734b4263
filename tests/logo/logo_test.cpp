/*
 * Tests for the logo painter's RGBA output: buffer length, alpha at corners and centre, repeatable
 * bytes, the threshold at which dots appear, the first ramp colour on the glyph's top tile, and
 * the point order of the superellipse outline. The buffer is read row-major, four bytes per pixel,
 * with alpha last. dot_count paints the plain mark on a canvas and marks each pixel whose RGB
 * bytes differ from the logo's. It then counts 4-connected groups of marked pixels with a
 * stack-based flood fill.
 */
#include "logo/logo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "art/palette.hpp"
#include "render/canvas.hpp"

namespace morvale::logo {
namespace {

// Pixel (x, y) starts at byte (y·n + x)·4 and alpha is its fourth byte: with n = 16, pixel (15, 0)
// gives byte 63.
std::uint8_t alpha_at(const std::vector<std::uint8_t>& rgba, std::uint32_t n, std::uint32_t x,
                      std::uint32_t y) {
  return rgba[(static_cast<std::size_t>(y) * n + x) * 4 + 3];
}

TEST(PaintLogo, HasExactlyNSquaredPixelsOfFourBytes) {
  // n·n·4 bytes: 192·192·4 = 147456 and 256·256·4 = 262144.
  EXPECT_EQ(paint_logo(192).size(), 147456u);
  EXPECT_EQ(paint_logo(256).size(), 262144u);
}

TEST(PaintLogo, CornersAreTransparentAndTheCentreOpaque) {
  for (std::uint32_t n : {16u, 95u, 96u, 192u, 256u}) {
    const auto rgba = paint_logo(n);
    SCOPED_TRACE(n);
    EXPECT_EQ(alpha_at(rgba, n, 0, 0), 0);
    EXPECT_EQ(alpha_at(rgba, n, n - 1, 0), 0);
    EXPECT_EQ(alpha_at(rgba, n, 0, n - 1), 0);
    EXPECT_EQ(alpha_at(rgba, n, n - 1, n - 1), 0);
    EXPECT_EQ(alpha_at(rgba, n, n / 2, n / 2), 255);
  }
}

TEST(PaintLogo, TheSameSizeGivesTheSameBytes) {
  EXPECT_EQ(paint_logo(256), paint_logo(256));
  EXPECT_EQ(paint_logo(95), paint_logo(95));
}

// Pixels where the logo differs from its mark painted without dots, grouped into 4-connected
// blobs: one blob per dot.
int dot_count(std::uint32_t n) {
  const auto logo = paint_logo(n);
  render::Canvas plain(n, n, art::oklch(0.2, 0.035, 270));
  paint_logo_mark(plain, 0, 0, 1, true, false);
  std::vector<std::uint8_t> differs(static_cast<std::size_t>(n) * n, 0);
  for (std::size_t i = 0; i < differs.size(); ++i) {
    const render::Rgb& p = plain.colour[i];
    // Clamps a channel to [0, 1] and rounds it to a byte, so the plain canvas is compared in the
    // same 0–255 terms as the logo's bytes.
    const auto byte = [](float v) {
      const float c = v < 0 ? 0 : (v > 1 ? 1 : v);
      return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
    };
    differs[i] =
        logo[i * 4] != byte(p.r) || logo[i * 4 + 1] != byte(p.g) || logo[i * 4 + 2] != byte(p.b);
  }
  int blobs = 0;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < differs.size(); ++start) {
    if (!differs[start]) continue;
    ++blobs;
    stack.push_back(start);
    // A pixel is cleared when pushed rather than when popped, so it enters the stack at most once.
    differs[start] = 0;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const std::size_t x = i % n, y = i / n;
      // A neighbour past an edge maps back to i itself, which is already cleared and so never
      // pushed. x comes from i % n, so a step right from the last column cannot wrap onto the next
      // row.
      const std::size_t next[4] = {x > 0 ? i - 1 : i, x + 1 < n ? i + 1 : i, y > 0 ? i - n : i,
                                   y + 1 < n ? i + n : i};
      for (std::size_t j : next)
        if (differs[j]) {
          differs[j] = 0;
          stack.push_back(j);
        }
    }
  }
  return blobs;
}

TEST(PaintLogo, DotsAppearFrom96Pixels) {
  EXPECT_EQ(dot_count(95), 0);
  EXPECT_EQ(dot_count(96), 51);
  EXPECT_EQ(dot_count(256), 51);
}

TEST(PaintLogo, TopOfTheGlyphCarriesTheFirstRampColour) {
  // The top-left tile (column 0, row 0) is centred at (0.296, 0.164) in the mark.
  const std::uint32_t n = 256;
  const auto rgba = paint_logo(n);
  // With n = 256, 0.164·256 = 41.98 truncates to row 41 and 0.296·256 = 75.78 to column 75, giving
  // byte (41·256 + 75)·4 = 42284.
  const std::size_t i =
      (static_cast<std::size_t>(0.164 * n) * n + static_cast<std::size_t>(0.296 * n)) * 4;
  const render::Rgb ramp0 = art::oklch(0.86, 0.15, 88);
  EXPECT_NEAR(rgba[i], ramp0.r * 255.0f, 1.5);
  EXPECT_NEAR(rgba[i + 1], ramp0.g * 255.0f, 1.5);
  EXPECT_NEAR(rgba[i + 2], ramp0.b * 255.0f, 1.5);
}

TEST(SuperellipsePoints, StartsAtTheRightAndRunsClockwise) {
  const auto points = superellipse_points({0.5, 0.5}, 0.47, 5, 256);
  ASSERT_EQ(points.size(), 256u);
  EXPECT_DOUBLE_EQ(points[0].x, 0.97);
  EXPECT_DOUBLE_EQ(points[0].y, 0.5);
  // A quarter turn later (y grows downward): the bottom.
  EXPECT_NEAR(points[64].x, 0.5, 1e-5);
  EXPECT_DOUBLE_EQ(points[64].y, 0.97);
  EXPECT_NEAR(points[128].x, 0.03, 1e-12);
  EXPECT_NEAR(points[192].y, 0.03, 1e-12);
  // At 45 degrees, |x|^5 + |y|^5 = r^5 puts the point at r × 2^(-1/5) on both axes.
  EXPECT_NEAR(points[32].x - 0.5, 0.47 * 0.8705505632961241, 1e-12);
  EXPECT_NEAR(points[32].y - 0.5, 0.47 * 0.8705505632961241, 1e-12);
}

}  // namespace
}  // namespace morvale::logo
