#include <gtest/gtest.h>

#include "art/settings.hpp"

namespace morvale::art {
namespace {

TEST(ArtSettings, DefaultsAreThoseOfAFreshStart) {
  const ArtSettings s;
  EXPECT_EQ(s.variation, 0u);
  EXPECT_EQ(s.palette, PaletteChoice::Auto);
  EXPECT_EQ(s.style, Style::Auto);
  EXPECT_EQ(s.aspect, Aspect::Portrait);
  EXPECT_TRUE(s.frame);
}

TEST(ArtSettings, SettingsTextsAndNumbers) {
  const std::pair<Style, const char*> styles[] = {{Style::Flux, "flux"},
                                                  {Style::Orbit, "orbit"},
                                                  {Style::Strata, "strata"},
                                                  {Style::Mosaic, "mosaic"}};
  int number = 1;
  for (const auto& [style, text] : styles) {
    EXPECT_EQ(static_cast<int>(style), number++);
    EXPECT_EQ(style_text(style), text);
  }
  EXPECT_EQ(style_caption_name(Style::Strata), "Strata");

  const char* palettes[] = {"auto", "paper", "nocturne", "terra", "graphite", "ember", "tide"};
  for (int v = 0; v < 7; ++v) EXPECT_EQ(palette_text(static_cast<PaletteChoice>(v)), palettes[v]);

  EXPECT_EQ(aspect_text(Aspect::Square), "square");
  EXPECT_EQ(aspect_text(Aspect::Portrait), "portrait");
  EXPECT_EQ(aspect_text(Aspect::Landscape), "landscape");
  EXPECT_EQ(aspect_text(static_cast<Aspect>(9)), "landscape");
  EXPECT_EQ(frame_text(true), "true");
  EXPECT_EQ(frame_text(false), "false");
}

TEST(ArtSettings, PixelSizesFollowTheAspectInIntegerArithmetic) {
  EXPECT_EQ(pixel_size(Aspect::Square, 1500), (PixelSize{1500, 1500}));
  EXPECT_EQ(pixel_size(Aspect::Portrait, 1500), (PixelSize{1200, 1500}));
  EXPECT_EQ(pixel_size(Aspect::Landscape, 1500), (PixelSize{1500, 843}));
  // Any stored value other than Square and Portrait is Landscape.
  EXPECT_EQ(pixel_size(static_cast<Aspect>(200), 1500), (PixelSize{1500, 843}));
  EXPECT_EQ(pixel_size(Aspect::Portrait, 6144), (PixelSize{4915, 6144}));
}

}  // namespace
}  // namespace morvale::art