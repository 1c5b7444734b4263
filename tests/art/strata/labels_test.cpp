/*
 * Tests the strata label painter and its two text helpers. offset_text and size_text are checked
 * on fixed numbers. The fixture paints the labels of the given slices onto a white 400 × 400
 * canvas with the Paper palette, then reads pixels back by fractional position, so any non-white
 * pixel means something was drawn. Both painting tests use two regions of 3000 and 2000 bytes, cut
 * into three and two slices.
 */
#include "strata/labels.hpp"

#include <gtest/gtest.h>

#include "art/strata/strata_fixture.hpp"

namespace morvale::art {
namespace {

using testing::PainterInputs;

TEST(StrataLabelText, OffsetIsZeroPaddedLowerCaseHex) {
  // At least eight hex digits are printed. A value above 32 bits grows to nine digits, and the
  // all-ones value to sixteen.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0x00000000"},
      {255, "0x000000ff"},
      {0x1234ABCD, "0x1234abcd"},
      {0x100000000, "0x100000000"},
      {~std::uint64_t{0}, "0xffffffffffffffff"},
  };
  for (const auto& [offset, text] : cases) EXPECT_EQ(offset_text(offset), text);
}

TEST(StrataLabelText, SizeIsGroupedBytes) {
  EXPECT_EQ(size_text(1234567), "1,234,567 B");
  EXPECT_EQ(size_text(0), "0 B");
  EXPECT_EQ(size_text(999), "999 B");
}

class StrataLabels : public ::testing::Test {
 protected:
  // A 400 × 400 canvas (art rectangle = whole canvas) with the labels of `slices` painted.
  render::Canvas labelled(const analysis::Analysis& a, const std::vector<StrataSlice>& slices) {
    render::Canvas canvas(400, 400, render::Rgb{1.0f, 1.0f, 1.0f});
    inputs_.palette = build_palette(a, PaletteChoice::Paper, 0);
    const PaintContext ctx = inputs_.context(a, testing::shared_fonts(), 1.0, 1.0, false);
    paint_labels(canvas, ctx, slices, 0.01);
    return canvas;
  }
  // Maps fractional coordinates to a pixel by truncating each one times 400, row-major.
  // Coordinates must stay below 1.0.
  static render::Rgb at(const render::Canvas& c, double x, double y) {
    return c
        .colour[static_cast<std::size_t>(y * 400.0) * 400 + static_cast<std::size_t>(x * 400.0)];
  }
  PainterInputs inputs_;
};

analysis::Analysis two_regions(std::string first_name) {
  analysis::Analysis a;
  a.regions = {testing::region(std::move(first_name), 0, 3000, analysis::RegionKind::Code),
               testing::region("two", 3000, 2000, analysis::RegionKind::Data)};
  a.size = 5000;
  return a;
}

std::vector<StrataSlice> three_then_two() {
  // Each slice is read here as region index, start offset, end offset and vertical position.
  // Region 0 gets three slices at heights near 0.3; region 1 gets two near 0.6.
  return {{0, 0, 1000, 0.3},
          {0, 1000, 2000, 0.31},
          {0, 2000, 3000, 0.32},
          {1, 3000, 4000, 0.6},
          {1, 4000, 5000, 0.61}};
}

TEST_F(StrataLabels, OnlyRunsOfThreeOrMoreSlicesAreLabelled) {
  const render::Canvas c = labelled(two_regions("one"), three_then_two());
  // The dot (radius 0.28 · s, s = 0.009) sits at x = 0.035, 0.32 · s above the baseline.
  const render::Rgb dot = at(c, 0.035, 0.3 - 0.32 * 0.009);
  EXPECT_NE(dot, (render::Rgb{1.0f, 1.0f, 1.0f}));
  // Region 1 has only two slices, so the dot's spot at its height stays white.
  EXPECT_EQ(at(c, 0.035, 0.6 - 0.32 * 0.009), (render::Rgb{1.0f, 1.0f, 1.0f}));
  // Nothing at all is drawn below the first region's label lines.
  for (std::size_t y = 200; y < 400; ++y) {
    // Rows 200 and below cover y ≥ 0.5, where region 1's unlabelled slices lie.
    for (std::size_t x = 0; x < 400; ++x)
      ASSERT_EQ(c.colour[y * 400 + x], (render::Rgb{1.0f, 1.0f, 1.0f}));
  }
}

TEST_F(StrataLabels, LongNamesAreCutToEighteenCharacters) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz";
  const render::Canvas full = labelled(two_regions(name), three_then_two());
  const render::Canvas cut = labelled(two_regions(name.substr(0, 18)), three_then_two());
  const render::Canvas shorter = labelled(two_regions(name.substr(0, 17)), three_then_two());
  // Names of 26 and 18 letters paint identical pixels while 17 letters differ, which puts the cut
  // at exactly eighteen characters.
  EXPECT_TRUE(full.colour == cut.colour);
  EXPECT_FALSE(full.colour == shorter.colour);
}

}  // namespace
}  // namespace morvale::art
