#include <gtest/gtest.h>

#include "art/palette.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {
namespace {

double chroma(const OkLab& lab) { return fmath::hypot(lab.a, lab.b); }
double hue_degrees(const OkLab& lab) {
  double h = (fmath::atan2(lab.b, lab.a) * 180.0) / fmath::PI;
  return h < 0 ? h + 360.0 : h;
}

TEST(Oklch, ZeroChromaIsANeutralGrey) {
  for (double hue : {0.0, 77.0, 200.5, -30.0, 1e6}) {
    const render::Rgb c = oklch(0.5, 0.0, hue);
    EXPECT_EQ(c.r, c.g) << hue;
    EXPECT_EQ(c.g, c.b) << hue;
    EXPECT_NEAR(c.r, 0.3886, 1e-3);  // OKLab L 0.5 is linear 0.125
  }
}

TEST(Oklch, LightnessAboveOneClampsToWhite) {
  EXPECT_EQ(oklch(1.2, 0.0, 0.0), (render::Rgb{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(oklch(-0.3, 0.0, 0.0), (render::Rgb{0.0f, 0.0f, 0.0f}));
}

TEST(Oklch, SaturatedRequestKeepsLightnessAndHueAtTheGamutEdge) {
  const render::Rgb c = oklch(0.7, 0.4, 140.0);
  const OkLab lab = srgb_to_oklab(c);
  // A per-channel clip would move lightness and hue; the chroma search keeps both.
  EXPECT_NEAR(lab.l, 0.7, 1e-3);
  EXPECT_NEAR(hue_degrees(lab), 140.0, 0.3);
  EXPECT_LT(chroma(lab), 0.4);
  EXPECT_GT(chroma(lab), 0.15);
  // The largest chroma that fits: a touch more falls outside the gamut, so some channel sits at
  // its bound.
  const bool at_edge = c.r <= 0.001f || c.g <= 0.001f || c.b <= 0.001f || c.r >= 0.999f ||
                       c.g >= 0.999f || c.b >= 0.999f;
  EXPECT_TRUE(at_edge) << c.r << " " << c.g << " " << c.b;
  // Asking for a little more than was found comes back at the same limit.
  const OkLab more = srgb_to_oklab(oklch(0.7, chroma(lab) * 1.02, 140.0));
  EXPECT_NEAR(chroma(more), chroma(lab), 1e-3);
}

TEST(Oklch, FoldsTheHue) {
  EXPECT_EQ(oklch(0.6, 0.1, 30.0), oklch(0.6, 0.1, 390.0));
  EXPECT_EQ(oklch(0.6, 0.1, 330.0), oklch(0.6, 0.1, -30.0));
  EXPECT_EQ(oklch(0.6, 0.1, 330.0), oklch(0.6, 0.1, -390.0));
}

TEST(SrgbToOklab, MatchesTheReferenceValuesOfThePrimaries) {
  struct Case {
    render::Rgb rgb;
    OkLab lab;
  };
  const Case cases[] = {
      {{1, 1, 1}, {1.0, 0.0, 0.0}},
      {{1, 0, 0}, {0.627955, 0.224863, 0.125846}},
      {{0, 1, 0}, {0.866440, -0.233888, 0.179498}},
      {{0, 0, 1}, {0.452014, -0.032457, -0.311528}},
  };
  for (const Case& c : cases) {
    const OkLab got = srgb_to_oklab(c.rgb);
    EXPECT_NEAR(got.l, c.lab.l, 2e-6);
    EXPECT_NEAR(got.a, c.lab.a, 2e-6);
    EXPECT_NEAR(got.b, c.lab.b, 2e-6);
  }
}

TEST(SrgbToOklab, RoundTripsThroughOklch) {
  const render::Rgb colours[] = {{0.2f, 0.5f, 0.7f}, {0.9f, 0.8f, 0.1f}, {0.02f, 0.01f, 0.03f}};
  for (const render::Rgb& c : colours) {
    const OkLab lab = srgb_to_oklab(c);
    const render::Rgb back = oklch(lab.l, chroma(lab), hue_degrees(lab));
    EXPECT_NEAR(back.r, c.r, 1e-5);
    EXPECT_NEAR(back.g, c.g, 1e-5);
    EXPECT_NEAR(back.b, c.b, 1e-5);
  }
}

TEST(LiftYellow, RaisesOnlyYellowHuesWithChromaAboveTheThreshold) {
  struct Case {
    double l, c, hue, want;
  };
  const Case cases[] = {
      {0.5, 0.1, 98.0, 0.87},          // full lift
      {0.5, 0.1, 98.0 + 720.0, 0.87},  // folded
      {0.5, 0.1, 98.0 - 360.0, 0.87},  // folded from below zero
      {0.5, 0.1, 60.0, 0.5},           // edge: u = 0
      {0.5, 0.1, 136.0, 0.5},          // edge: u = 0
      {0.5, 0.1, 200.0, 0.5},          // far away
      {0.5, 0.05, 98.0, 0.5},          // chroma exactly 0.05 is not lifted
      {0.95, 0.1, 98.0, 0.95},         // already lighter than 0.87
      {0.5, 0.1, 79.0, 0.5 + 0.37 * 0.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(lift_yellow(c.l, c.c, c.hue), c.want) << c.hue << " " << c.c;
  }
  EXPECT_GT(lift_yellow(0.5, 0.05000001, 98.0), 0.86);
  EXPECT_GT(lift_yellow(0.5, 0.1, 60.5), 0.5);
  EXPECT_GT(lift_yellow(0.5, 0.1, 135.5), 0.5);
}

TEST(ShiftColour, MovesOklabLightnessAndScalesChroma) {
  const render::Rgb grey = oklch(0.5, 0.0, 0.0);
  EXPECT_NEAR(srgb_to_oklab(shift_colour(grey, 0.1, 1.0)).l, 0.6, 1e-5);
  const render::Rgb white = shift_colour(grey, 2.0, 1.0);  // lightness clamps to 1
  for (float channel : {white.r, white.g, white.b}) EXPECT_NEAR(channel, 1.0f, 1e-6f);

  const render::Rgb blue = oklch(0.5, 0.1, 250.0);
  const OkLab before = srgb_to_oklab(blue);
  const OkLab after = srgb_to_oklab(shift_colour(blue, -0.05, 0.9));
  EXPECT_NEAR(after.l, before.l - 0.05, 1e-5);
  EXPECT_NEAR(chroma(after), chroma(before) * 0.9, 1e-5);
  EXPECT_NEAR(hue_degrees(after), hue_degrees(before), 0.05);
}

TEST(ShiftColour, LiftsYellowUsingTheScaledChroma) {
  const render::Rgb yellow = oklch(0.6, 0.1, 98.0);
  // Scaled chroma 0.1 * 0.4 = 0.04 is below the threshold: no lift.
  EXPECT_NEAR(srgb_to_oklab(shift_colour(yellow, 0.0, 0.4)).l, 0.6, 1e-4);
  // At full chroma the lift pulls the lightness toward 0.87.
  EXPECT_GT(srgb_to_oklab(shift_colour(yellow, 0.0, 1.0)).l, 0.8);
}

}  // namespace
}  // namespace morvale::art