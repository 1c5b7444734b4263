#include "app/panels/shown_preview.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace morvale::app {
namespace {

// A single row of opaque greys.
RgbaImage grey_row(const std::vector<std::uint8_t>& values) {
  RgbaImage image{values.size(), 1, {}};
  for (std::uint8_t v : values) image.pixels.insert(image.pixels.end(), {v, v, v, 255});
  return image;
}

std::vector<std::uint8_t> reds(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) out.push_back(image.pixels[i]);
  return out;
}

TEST(AreaResample, EveryOutputPixelIsTheMeanOfTheAreaItCovers) {
  struct Case {
    std::vector<std::uint8_t> in;
    std::uint64_t width;
    std::vector<std::uint8_t> out;
  };
  // Worked by hand: 3 -> 2 gives each output 1.5 source pixels (weights 1, 0.5 and 0.5, 1);
  // 2 -> 3 gives the middle output half of each source pixel.
  const Case cases[] = {
      {{0, 100, 200, 50}, 2, {50, 125}}, {{0, 90, 180}, 2, {30, 150}},    {{0, 90}, 3, {0, 45, 90}},
      {{7, 8, 9}, 3, {7, 8, 9}},         {{10, 20, 30, 40, 50}, 1, {30}},
  };
  for (const Case& c : cases) {
    const RgbaImage out = area_resample(grey_row(c.in), c.width, 1);
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, 1u);
    EXPECT_EQ(reds(out), c.out) << "from " << c.in.size() << " to " << c.width;
    for (std::size_t i = 3; i < out.pixels.size(); i += 4) EXPECT_EQ(out.pixels[i], 255);
  }
}

TEST(AreaResample, TransparentPixelsLendNoColourAndHalvesRoundUp) {
  const RgbaImage image{2, 1, {255, 0, 0, 255, 0, 0, 255, 0}};
  const RgbaImage out = area_resample(image, 1, 1);
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{255, 0, 0, 128}));

  // 2 × 2 -> 1 × 1: the mean of 10, 20, 30 and 42 is 25.5.
  const RgbaImage square{2, 2, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 42, 0, 0, 255}};
  EXPECT_EQ(area_resample(square, 1, 1).pixels, (std::vector<std::uint8_t>{26, 0, 0, 255}));
}

TEST(AreaResample, APreviewShrunkToItsCardKeepsAFlatColourAndAveragesAChecker) {
  RgbaImage flat{1200, 1500, {}};
  RgbaImage checker{1200, 1500, {}};
  for (std::uint64_t y = 0; y < 1500; ++y) {
    for (std::uint64_t x = 0; x < 1200; ++x) {
      flat.pixels.insert(flat.pixels.end(), {200, 100, 50, 255});
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      checker.pixels.insert(checker.pixels.end(), {v, v, v, 255});
    }
  }
  const RgbaImage small = area_resample(flat, 650, 812);
  ASSERT_EQ(small.pixels.size(), 650u * 812u * 4u);
  for (std::size_t i = 0; i < small.pixels.size(); i += 4) {
    ASSERT_EQ(small.pixels[i], 200) << i;
    ASSERT_EQ(small.pixels[i + 1], 100) << i;
    ASSERT_EQ(small.pixels[i + 2], 50) << i;
    ASSERT_EQ(small.pixels[i + 3], 255) << i;
  }
  // Halving a one-pixel checker covers two black and two white pixels everywhere.
  const RgbaImage grey = area_resample(checker, 600, 750);
  for (std::size_t i = 0; i < grey.pixels.size(); i += 4) ASSERT_EQ(grey.pixels[i], 128) << i;
}

TEST(AreaResample, NothingComesOfAnEmptySizeOrAnEmptyImage) {
  EXPECT_TRUE(area_resample(grey_row({1, 2}), 0, 1).pixels.empty());
  EXPECT_TRUE(area_resample(grey_row({1, 2}), 1, 0).pixels.empty());
  EXPECT_TRUE(area_resample(RgbaImage{}, 4, 4).pixels.empty());
  // A record whose pixels are fewer than its size says is refused, not read past its end.
  EXPECT_TRUE(area_resample(RgbaImage{4, 4, std::vector<std::uint8_t>(8, 1)}, 2, 2).pixels.empty());
}

TEST(PixelBox, CornerAndSizeRoundToTheNearestPixel) {
  const Box points{{352.25f, 33.75f}, {1002.0f, 845.5f}};
  const PixelBox one = pixel_box(points, 1.0f);
  EXPECT_EQ(one.x, 352);
  EXPECT_EQ(one.y, 34);
  EXPECT_EQ(one.width, 650u);   // 649.75
  EXPECT_EQ(one.height, 812u);  // 811.75
  const PixelBox two = pixel_box(points, 2.0f);
  EXPECT_EQ(two.x, 705);         // 704.5
  EXPECT_EQ(two.y, 68);          // 67.5
  EXPECT_EQ(two.width, 1300u);   // 1299.5
  EXPECT_EQ(two.height, 1624u);  // 1623.5

  const Box back = points_box(two, 2.0f);
  EXPECT_FLOAT_EQ(back.min.x, 352.5f);
  EXPECT_FLOAT_EQ(back.min.y, 34.0f);
  EXPECT_FLOAT_EQ(back.max.x, 1002.5f);
  EXPECT_FLOAT_EQ(back.max.y, 846.0f);
}

// The shadow of a 200 × 300 image at (100, 100). Its layers grow 1.6 and drop 0.6 more each:
// the outermost reaches from 79.2 to 320.8 across and from 93 to 434.6 down.
constexpr PixelBox SHADOWED{100, 100, 200, 300};

std::uint8_t shadow_alpha(const RgbaImage& shadow, const PixelBox& box, std::int64_t x,
                          std::int64_t y) {
  const auto index =
      static_cast<std::uint64_t>((y - box.y) * static_cast<std::int64_t>(box.width) + (x - box.x));
  return shadow.pixels[index * 4 + 3];
}

TEST(PreviewShadow, TheTextureCoversEveryLayerWithAPixelToSpare) {
  const PixelBox box = shadow_box(SHADOWED, 1.0f);
  EXPECT_EQ(box.x, 78);
  EXPECT_EQ(box.y, 92);
  EXPECT_EQ(box.width, 244u);
  EXPECT_EQ(box.height, 344u);
}

TEST(PreviewShadow, EachPixelDarkensAsTheLayersOverItDrawnInTurn) {
  const PixelBox box = shadow_box(SHADOWED, 1.0f);
  const RgbaImage shadow = shadow_pixels(SHADOWED, 1.0f);
  ASSERT_EQ(shadow.width, box.width);
  ASSERT_EQ(shadow.height, box.height);
  for (std::size_t i = 0; i < shadow.pixels.size(); i += 4) {
    ASSERT_EQ(shadow.pixels[i], 0);  // black
    ASSERT_EQ(shadow.pixels[i + 1], 0);
    ASSERT_EQ(shadow.pixels[i + 2], 0);
  }
  // Just under the image every layer (alphas 28, 26, ... 2) covers the pixel whole: what is left
  // of the background is the product of (1 - alpha / 255), 0.4246, so the alpha is 147.
  EXPECT_EQ(shadow_alpha(shadow, box, 200, 400), 147);
  // Just above it only the layers from the eighth on reach: alphas 14, 12, ... 2 leave 0.7993.
  EXPECT_EQ(shadow_alpha(shadow, box, 200, 99), 51);
  // The texture's corner lies beyond every layer; the middle is hidden under the image.
  EXPECT_EQ(shadow_alpha(shadow, box, 78, 92), 0);
  EXPECT_EQ(shadow_alpha(shadow, box, 200, 250), 0);
}

}  // namespace
}  // namespace morvale::app