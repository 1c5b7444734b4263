/*
 * Checks the layout arithmetic of the panels: the repaint progress text and bar, the preview box
 * and its layered shadow, the strips that paint that shadow around the image, the toast and pill
 * boxes, dashed outlines, swatch cells and colour packing. Expected boxes are worked out by hand
 * from the input sizes. Several tests feed zero, negative, NaN or infinite values to pin down
 * empty or clamped results instead of NaN.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "app/panels/geometry.hpp"

namespace morvale::app {
namespace {

// Compares all four corners with float tolerance, in the order min x, min y, max x, max y.
void expect_box(const Box& box, float x0, float y0, float x1, float y1) {
  EXPECT_FLOAT_EQ(box.min.x, x0);
  EXPECT_FLOAT_EQ(box.min.y, y0);
  EXPECT_FLOAT_EQ(box.max.x, x1);
  EXPECT_FLOAT_EQ(box.max.y, y1);
}

TEST(RepaintingText, ShowsAWholePercentRightAlignedInThreeCharacters) {
  struct Case {
    float fraction;
    const char* text;
  };
  // 12.5 shows as 12 and 37.5 as 38, because halves round to the even whole percent. The number is
  // right-aligned in three characters after the word and a space.
  const Case cases[] = {
      {0.5f, "repainting   50%"},   {1.0f, "repainting  100%"},  {0.0f, "repainting    0%"},
      {0.125f, "repainting   12%"},  // 12.5: the tie goes to the even number
      {0.375f, "repainting   38%"}, {0.07f, "repainting    7%"},
  };
  for (const Case& c : cases) EXPECT_EQ(repainting_text(c.fraction), c.text) << c.fraction;
}

// The track is 260 long, since 0.5 gives 130 and 1.0 gives 260. The floor is 2% of it, 5.2, which
// also applies to negative and NaN fractions, and fractions above one are clamped to the full
// track.
TEST(ProgressBarLength, NeverBelowTwoPercentNorBeyondTheTrack) {
  EXPECT_FLOAT_EQ(progress_bar_length(0.0f), 5.2f);
  EXPECT_FLOAT_EQ(progress_bar_length(-1.0f), 5.2f);
  EXPECT_FLOAT_EQ(progress_bar_length(std::numeric_limits<float>::quiet_NaN()), 5.2f);
  EXPECT_FLOAT_EQ(progress_bar_length(0.5f), 130.0f);
  EXPECT_FLOAT_EQ(progress_bar_length(1.0f), 260.0f);
  EXPECT_FLOAT_EQ(progress_bar_length(3.0f), 260.0f);
}

// At a ratio of 1.0, a 100 pixel texture is 160 points wide around (500, 400), so it runs from 420
// to 580. A ratio of 2.0 halves that to 80. A ratio of 0.25 is raised to 0.5, and 1.6 divided by
// 0.5 gives 3.2 points per pixel, a 320 wide box.
TEST(PreviewBox, ASmallTextureIsShownAtMostAtOnePointSixPhysicalPixels) {
  const Box area{{0, 0}, {1000, 800}};  // inner area 920 × 732 around (500, 400)
  expect_box(preview_box(area, 100, 100, 1.0f), 420, 320, 580, 480);   // 1.6 points per pixel
  expect_box(preview_box(area, 100, 100, 2.0f), 460, 360, 540, 440);   // 0.8 points per pixel
  expect_box(preview_box(area, 100, 100, 0.25f), 340, 240, 660, 560);  // ratio taken as 0.5
}

// The inner area loses 40 on each side in x and 34 in y, leaving 920 by 732. 2000 by 1000 fits at
// 920 by 460 centred on y 400, so 170 to 630. 1000 by 2000 fits at 366 by 732 centred on x 852, so
// 669 to 1035.
TEST(PreviewBox, ALargeTextureIsScaledDownIntoTheInnerArea) {
  const Box area{{352, 0}, {1352, 800}};
  expect_box(preview_box(area, 2000, 1000, 1.0f), 392, 170, 1312, 630);  // width-bound
  expect_box(preview_box(area, 1000, 2000, 1.0f), 669, 34, 1035, 766);   // height-bound
}

// A zero-sized texture, and an area smaller than its margins, both give a box of zero width, and
// the squeezed area a zero height too, rather than NaN.
TEST(PreviewBox, AnEmptyTextureOrSqueezedAreaGivesAnEmptyBoxNotNaN) {
  const Box zero = preview_box({{0, 0}, {1000, 800}}, 0, 0, 1.0f);
  EXPECT_FLOAT_EQ(zero.width(), 0);
  const Box tiny = preview_box({{0, 0}, {50, 50}}, 100, 100, 1.0f);
  EXPECT_FLOAT_EQ(tiny.width(), 0);
  EXPECT_FLOAT_EQ(tiny.height(), 0);
}

// From layer 0 to layer 13 the downward offset grows by 7.8, the box grows by 20.8 on every side,
// the radius rises from 3 to 16 and the alpha falls from 28 to 2.
TEST(PreviewShadow, FourteenLayersGrowingDownwardAndFading) {
  const Box image{{100, 100}, {200, 300}};
  const auto layers = preview_shadow(image);
  expect_box(layers[0].box, 100, 106, 200, 306);
  EXPECT_FLOAT_EQ(layers[0].radius, 3);
  EXPECT_EQ(layers[0].alpha, 28);
  // Layer 13: down 6 + 7.8, grown 20.8.
  expect_box(layers[13].box, 79.2f, 93.0f, 220.8f, 334.6f);
  EXPECT_FLOAT_EQ(layers[13].radius, 16);
  EXPECT_EQ(layers[13].alpha, 2);
}

// The strips come in the order top, bottom, left, right. Top and bottom span the full width of the
// bounds, while left and right sit between them. At each scale the test checks that the inner
// edges fall on whole physical pixels inside the image and that neighbouring strips share their
// edges exactly.
TEST(ShadowStrips, CoverTheBoundsOutsideAHoleInsideTheImageWithoutOverlap) {
  const Box bounds{{80, 90}, {230, 340}};
  const Box image{{100.3f, 100.6f}, {200.2f, 300.7f}};
  for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
    const auto strips = shadow_strips(bounds, image, scale, scale);
    ASSERT_TRUE(strips.has_value()) << scale;
    const Box& top = (*strips)[0];
    const Box& bottom = (*strips)[1];
    const Box& left = (*strips)[2];
    const Box& right = (*strips)[3];
    // The shared edges meet exactly and lie on whole pixels, inside the image.
    EXPECT_EQ(top.max.y, left.min.y);
    EXPECT_EQ(left.min.y, right.min.y);
    EXPECT_EQ(bottom.min.y, left.max.y);
    EXPECT_EQ(left.max.y, right.max.y);
    for (const float edge : {top.max.y, bottom.min.y, left.max.x, right.min.x}) {
      // Multiplying by the scale gives the physical position, and equality with its truncated int
      // means the edge lies on a whole pixel.
      EXPECT_EQ(edge * scale, static_cast<float>(static_cast<int>(edge * scale))) << edge;
    }
    EXPECT_GT(top.max.y, image.min.y);
    EXPECT_LT(bottom.min.y, image.max.y);
    EXPECT_GT(left.max.x, image.min.x);
    EXPECT_LT(right.min.x, image.max.x);
    // The outer edges are the bounds'.
    expect_box({top.min, bottom.max}, 80, 90, 230, 340);
    EXPECT_FLOAT_EQ(left.min.x, 80);
    EXPECT_FLOAT_EQ(right.max.x, 230);
  }
}

TEST(ShadowStrips, ATinyImageOrBrokenScaleGetsNone) {
  const Box bounds{{0, 0}, {100, 100}};
  // An image only 5 wide is too narrow for the strips, and a zero or NaN scale gives none either.
  EXPECT_FALSE(shadow_strips(bounds, {{40, 40}, {45, 90}}, 1.0f, 1.0f).has_value());
  EXPECT_FALSE(shadow_strips(bounds, {{10, 10}, {90, 90}}, 0.0f, 1.0f).has_value());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(shadow_strips(bounds, {{10, 10}, {90, 90}}, 1.0f, nan).has_value());
}

// The plain card is 40 wider than the text, 140 here, centred on x 852, spanning y 827 to 865, so
// it is 38 high and 15 above the bottom. The text sits 20 in from the left at the card's middle
// height, 846. With a button the card is 160 wider, 260, and the 110 wide button ends 10 before
// its right end, inset 5 top and bottom.
TEST(ToastLayout, IsFortyWiderThanItsTextOrOneHundredSixtyWithAButton) {
  const Box area{{352, 0}, {1352, 880}};  // centre x 852, bottom 880
  const ToastLayout plain = toast_layout(area, 100, false);
  expect_box(plain.card, 782, 827, 922, 865);
  EXPECT_FLOAT_EQ(plain.text_pos.x, 802);
  EXPECT_FLOAT_EQ(plain.text_pos.y, 846);
  const ToastLayout saved = toast_layout(area, 100, true);
  expect_box(saved.card, 722, 827, 982, 865);
  expect_box(saved.button, 862, 832, 972, 860);  // at the card's right end
}

TEST(PillBox, IsTwentyFourWiderThanItsTextAndTwentyTwoHigh) {
  // Centred on (500, 300), 76 plus 24 gives a width of 100, from 450 to 550, and a height of 22,
  // from 289 to 311.
  expect_box(pill_box({500, 300}, 76), 450, 289, 550, 311);
}

TEST(DashedRect, DashesSevenEveryTwelveStartingAtEachCorner) {
  const std::vector<Segment> segments = dashed_rect_segments({{0, 0}, {30, 20}});
  // Dashes are 7 long and start every 12 from each corner, going clockwise. The top gets 0 to 7,
  // 12 to 19 and a dash cut to 24 to 30. The 20 long right edge fits only two. The bottom and left
  // edges count from their own corners, leftward and upward.
  const std::vector<Segment> expected = {
      {{0, 0}, {7, 0}},     {{12, 0}, {19, 0}},   {{24, 0}, {30, 0}},  // top, last one cut
      {{30, 0}, {30, 7}},   {{30, 12}, {30, 19}},                      // right
      {{30, 20}, {23, 20}}, {{18, 20}, {11, 20}}, {{6, 20}, {0, 20}},  // bottom, leftward
      {{0, 20}, {0, 13}},   {{0, 8}, {0, 1}},                          // left, upward
  };
  EXPECT_EQ(segments, expected);
}

TEST(DashedRect, SkipsEmptyAndBrokenEdges) {
  EXPECT_EQ(dashed_rect_segments({{5, 5}, {5, 5}}).size(), 0u);
  // A zero-height rectangle drops its empty sides and keeps two 10 long edges with one dash each.
  // With a NaN max x only the left edge, from (0, 10) up to (0, 0), is finite, and infinite edges
  // give no dashes.
  EXPECT_EQ(dashed_rect_segments({{0, 0}, {10, 0}}).size(), 2u);  // top and bottom only
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(dashed_rect_segments({{0, 0}, {nan, 10}}).size(), 1u);  // only the left edge is whole
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(dashed_rect_segments({{0, 0}, {inf, inf}}).size(), 0u);
}

TEST(SwatchBoxes, EightCellsLessAThreePointGap) {
  // The 80 wide span splits into eight 10 wide cells, each narrowed by 3, so cell 3 starts at 20
  // plus 30 and ends at 57.
  const auto boxes = swatch_boxes({{20, 50}, {100, 66}});
  expect_box(boxes[0], 20, 50, 27, 66);
  expect_box(boxes[3], 50, 50, 57, 66);
  expect_box(boxes[7], 90, 50, 97, 66);
}

TEST(ColourU32, RoundsEachChannelAndClampsToTheUnitRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Channels are scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.998 gives 254.49 and so
  // 254, and 0.25 gives 63.75 and so 64. Values outside 0 to 1 are clamped, NaN becomes 0, and
  // alpha is 255 in each case.
  EXPECT_EQ(colour_u32({0.5f, 1.2f, -1.0f}), IM_COL32(128, 255, 0, 255));
  EXPECT_EQ(colour_u32({nan, 0.0f, 1.0f}), IM_COL32(0, 0, 255, 255));
  EXPECT_EQ(colour_u32({0.001f, 0.998f, 0.25f}), IM_COL32(0, 254, 64, 255));
}

}  // namespace
}  // namespace morvale::app
