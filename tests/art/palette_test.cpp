/*
 * Checks how build_palette turns a record and a variation number into colours. Each named choice
 * has a fixed name and darkness, hues come from hashing the identity seed with the variation, some
 * chroma scales with the entropy spread up to a cap, and only some entries pass through
 * lift_yellow. auto_palette must return a named choice whose built palette equals the Auto one,
 * and it must follow its rules in order, with a hashed value r splitting each rule between two
 * palettes. region_colour is checked at every fifth index, where it gives the base colour exactly,
 * and at the lightness steps between. Records come from analysis_with, so only the listed features
 * vary.
 */
#include <gtest/gtest.h>

#include <set>

#include "art/analysis_fixture.hpp"
#include "art/palette.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"

namespace morvale::art {
namespace {

using testing::analysis_with;
using testing::Features;

constexpr PaletteChoice NAMED[] = {PaletteChoice::Paper, PaletteChoice::Nocturne,
                                   PaletteChoice::Terra, PaletteChoice::Graphite,
                                   PaletteChoice::Ember, PaletteChoice::Tide};

// Takes the top 53 bits of the mixed seed; times 2^−53 they give a fraction in [0, 1), and times
// 360 a hue in degrees.
double hue_of(const analysis::Analysis& a, std::uint32_t variation) {
  return (static_cast<double>(platform::mix_seed(variation, a.identity_seed) >> 11) * 0x1.0p-53) *
         360.0;
}

TEST(BuildPalette, NamesAndDarkness) {
  const analysis::Analysis a = analysis_with({});
  const char* names[] = {"Paper", "Nocturne", "Terra", "Graphite", "Ember", "Tide"};
  // Only Nocturne and Ember are dark.
  const bool dark[] = {false, true, false, false, true, false};
  for (int i = 0; i < 6; ++i) {
    const Palette p = build_palette(a, NAMED[i], 0);
    EXPECT_EQ(p.name, names[i]);
    EXPECT_EQ(p.dark, dark[i]) << names[i];
  }
}

TEST(BuildPalette, HueComesFromTheIdentityAndVariation) {
  const analysis::Analysis a = analysis_with({.identity_seed = 0xABCDEF});
  for (std::uint32_t variation : {0u, 1u, 0xFFFFFFFFu}) {
    const double h = hue_of(a, variation);
    const Palette g = build_palette(a, PaletteChoice::Graphite, variation);
    // Graphite's background keeps lightness 0.965 and chroma 0.004 at the base hue, with no lift.
    EXPECT_EQ(g.background, oklch(0.965, 0.004, h));
    EXPECT_EQ(g.accents[3], oklch(lift_yellow(0.7, 0.12, h + 35), 0.12, h + 35));
    // Tide turns the hue by more than a full circle in places; it is handed over unreduced.
    const double l = fmath::min(0.5 * a.entropy_spread + 0.75, 1.15);
    const Palette t = build_palette(a, PaletteChoice::Tide, variation);
    EXPECT_EQ(t.accents[3], oklch(lift_yellow(0.6, 0.1 * l, h + 260), 0.1 * l, h + 260));
  }
  // Variations 0 and 1 give different palettes for the same record.
  EXPECT_NE(build_palette(a, PaletteChoice::Paper, 0), build_palette(a, PaletteChoice::Paper, 1));
}

TEST(BuildPalette, ChromaScaleFollowsTheEntropySpreadUpToItsCap) {
  // 0.0 and 0.3 lie below the cap, 0.8 reaches it, and 2.0 is held to it.
  for (double spread : {0.0, 0.3, 0.8, 2.0}) {
    const analysis::Analysis a = analysis_with({.entropy_spread = spread});
    // Spread 0 gives 0.75 and 0.3 gives 0.9. 0.8 gives exactly 1.15, and 2.0 would give 1.75 but
    // is capped at 1.15.
    const double l = fmath::min(0.5 * spread + 0.75, 1.15);
    const double h = hue_of(a, 0);
    const Palette p = build_palette(a, PaletteChoice::Paper, 0);
    EXPECT_EQ(p.accents[0], oklch(lift_yellow(0.5, 0.14 * l, h), 0.14 * l, h)) << spread;
    // Unscaled entries ignore the spread.
    EXPECT_EQ(p.accents[4], oklch(lift_yellow(0.4, 0.1, h + 200), 0.1, h + 200));
  }
}

TEST(BuildPalette, TerraAndEmberAccentsAndAllBaseColoursSkipTheYellowLift) {
  // Find a hue where a lift would matter for the Terra accent 3 (hue h, chroma 0.1).
  for (std::uint64_t id = 0; id < 400; ++id) {
    const analysis::Analysis a = analysis_with({.identity_seed = id});
    const double h = hue_of(a, 0);
    if (fmath::abs(h - 98.0) > 20.0) continue;
    const Palette terra = build_palette(a, PaletteChoice::Terra, 0);
    EXPECT_EQ(terra.accents[3], oklch(0.42, 0.1, h));
    // At this hue the lift changes the colour, so the equality above proves it was skipped.
    EXPECT_NE(terra.accents[3], oklch(lift_yellow(0.42, 0.1, h), 0.1, h));
    const Palette ember = build_palette(a, PaletteChoice::Ember, 0);
    EXPECT_EQ(ember.accents[5], oklch(0.76, 0.1, h + 150));
    const Palette tide = build_palette(a, PaletteChoice::Tide, 0);
    EXPECT_EQ(tide.ink, oklch(0.26, 0.04, h + 220));
    const Palette paper = build_palette(a, PaletteChoice::Paper, 0);
    EXPECT_EQ(paper.ink, oklch(0.23, 0.025, h + 250));
    return;
  }
  // Reached only if none of the 400 seeds gives such a hue.
  FAIL() << "no identity with a yellow hue found";
}

TEST(BuildPalette, FixedEntriesIgnoreTheHue) {
  const Palette a = build_palette(analysis_with({.identity_seed = 1}), PaletteChoice::Ember, 0);
  const Palette b = build_palette(analysis_with({.identity_seed = 2}), PaletteChoice::Ember, 0);
  EXPECT_EQ(a.background, b.background);
  // Ember's background and accent 1 are constants, while accent 3 still follows the seed.
  EXPECT_EQ(a.background, oklch(0.15, 0.012, 45));
  EXPECT_EQ(a.accents[1], oklch(0.9, 0.07, 90));
  EXPECT_NE(a.accents[3], b.accents[3]);
}

TEST(AutoPalette, BuildsExactlyThePaletteItPicks) {
  // Four shapes of record, each tried with 24 seeds and two variations: 192 picks in all.
  const Features shapes[] = {
      {.mean_entropy = 0.95, .printable_ratio = 0.1, .zero_ratio = 0.0, .high_ratio = 0.6},
      {.mean_entropy = 0.4, .printable_ratio = 0.6, .zero_ratio = 0.1},
      {.mean_entropy = 0.5, .code_ratio = 0.6, .printable_ratio = 0.2},
      {.mean_entropy = 0.3, .code_ratio = 0.1, .printable_ratio = 0.2},
  };
  std::set<PaletteChoice> seen;
  for (Features f : shapes) {
    for (std::uint64_t id = 0; id < 24; ++id) {
      f.identity_seed = id * 0x9E37;
      const analysis::Analysis a = analysis_with(f);
      for (std::uint32_t variation : {0u, 3u}) {
        const PaletteChoice pick = auto_palette(a, variation);
        // Auto is never an answer.
        ASSERT_NE(pick, PaletteChoice::Auto);
        seen.insert(pick);
        // Building with Auto must give bit for bit the palette of the choice it resolves to.
        EXPECT_EQ(build_palette(a, PaletteChoice::Auto, variation),
                  build_palette(a, pick, variation));
      }
    }
  }
  EXPECT_EQ(seen.size(), 6u);  // every palette is reachable from these shapes
}

struct AutoRuleCase {
  const char* rule;
  Features features;
  PaletteChoice low_r;   // pick when r is below the rule's split
  PaletteChoice high_r;  // pick when r is at or above it
  // The value of r at which the pick changes from low_r to high_r.
  double split;
};

TEST(AutoPalette, FollowsItsRulesInOrder) {
  const AutoRuleCase cases[] = {
      // s well above 0.72 and printable at most 0.32: Nocturne or Ember by r.
      {"bright entropy",
       {.mean_entropy = 1.0, .printable_ratio = 0.3, .zero_ratio = 0, .high_ratio = 0.8},
       PaletteChoice::Nocturne,
       PaletteChoice::Ember,
       0.5},
      // s above 0.72 with printable above 0.32: always Nocturne.
      {"bright and printable",
       {.mean_entropy = 1.0, .printable_ratio = 0.33, .zero_ratio = 0, .high_ratio = 1.0},
       PaletteChoice::Nocturne,
       PaletteChoice::Nocturne,
       0.5},
      // text-like: Graphite or Tide.
      {"printable",
       {.mean_entropy = 0.3, .printable_ratio = 0.43, .zero_ratio = 0.2, .high_ratio = 0},
       PaletteChoice::Graphite,
       PaletteChoice::Tide,
       0.5},
      // code-heavy: Paper below 0.62, Terra from it.
      {"code",
       {.mean_entropy = 0.3,
        .code_ratio = 0.36,
        .printable_ratio = 0.2,
        .zero_ratio = 0.2,
        .high_ratio = 0},
       PaletteChoice::Paper,
       PaletteChoice::Terra,
       0.62},
      // none of the above.
      {"plain",
       {.mean_entropy = 0.3,
        .code_ratio = 0.35,
        .printable_ratio = 0.42,
        .zero_ratio = 0.2,
        .high_ratio = 0},
       PaletteChoice::Tide,
       PaletteChoice::Paper,
       0.5},
  };
  for (const AutoRuleCase& c : cases) {
    bool low_seen = false, high_seen = false;
    for (std::uint64_t id = 0; id < 64; ++id) {
      Features f = c.features;
      f.identity_seed = id;
      const analysis::Analysis a = analysis_with(f);
      // r is recomputed here from the hue word for variation 0 and the constant 0x9A11, giving the
      // value the rules split on.
      const double r = platform::hash_unit(palette_hue_word(a, 0), 0x9A11);
      (r < c.split ? low_seen : high_seen) = true;
      EXPECT_EQ(auto_palette(a, 0), r < c.split ? c.low_r : c.high_r) << c.rule << " r=" << r;
    }
    // Across 64 seeds both sides must occur, so every row tests both of its picks, even the row
    // whose two picks are the same.
    EXPECT_TRUE(low_seen && high_seen) << c.rule;
  }
}

TEST(RegionColour, EveryFifthIndexIsTheBaseColourBitForBit) {
  const analysis::Analysis a = analysis_with({});
  for (PaletteChoice choice : NAMED) {
    const Palette p = build_palette(a, choice, 0);
    // Multiples of five, the last past the 32-bit range.
    for (std::uint64_t index : {0ull, 5ull, 10ull, 5000000000ull}) {
      // Kinds share base colours. Code alone takes accents[0]; ReadOnly and TextData take
      // accents[1]; Data and BinaryData take accents[2]; Resources and Compressed take accents[3];
      // Relocations and Signature take accents[4]; Overlay takes accents[5]; Header takes the ink;
      // and Debug and Padding take the muted colour.
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Header, index), p.ink);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Code, index), p.accents[0]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::ReadOnly, index), p.accents[1]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Data, index), p.accents[2]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Resources, index), p.accents[3]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Relocations, index), p.accents[4]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Debug, index), p.muted);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Overlay, index), p.accents[5]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Signature, index), p.accents[4]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Compressed, index), p.accents[3]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::TextData, index), p.accents[1]);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::Padding, index), p.muted);
      EXPECT_EQ(region_colour(p, analysis::RegionKind::BinaryData, index), p.accents[2]);
    }
  }
}

TEST(RegionColour, StepsAlternateLighterFirstOnDarkPalettes) {
  const analysis::Analysis a = analysis_with({});
  // Lightness steps for index mod 5, where entry 0 is the base colour. Dark palettes use them as
  // listed and light ones negated, so index 1 is +0.06 on Nocturne and −0.06 on Paper.
  const double steps[] = {0.0, 0.06, -0.05, 0.11, -0.09};
  for (PaletteChoice choice : {PaletteChoice::Nocturne, PaletteChoice::Paper}) {
    const Palette p = build_palette(a, choice, 0);
    // Muted has chroma at most 0.04, so the yellow lift never applies to it.
    const double base_l = srgb_to_oklab(p.muted).l;
    for (std::uint64_t index = 1; index < 5; ++index) {
      const double step = p.dark ? steps[index] : -steps[index];
      // Indices 6 to 9 take the same steps as 1 to 4, so the steps repeat every five.
      const render::Rgb c = region_colour(p, analysis::RegionKind::Debug, index + 5);
      // The OKLab lightness moves by the step, within 1e-4.
      EXPECT_NEAR(srgb_to_oklab(c).l, base_l + step, 1e-4) << p.name << " index " << index;
      // The colour is also exactly shift_colour of the muted colour with the step and 1.0.
      EXPECT_EQ(c, shift_colour(p.muted, step, 1.0));
    }
  }
}

}  // namespace
}  // namespace morvale::art
