/*
 * Tests style selection: style_scores turns the features of an analysis into one score per style,
 * pick_style chooses the highest score, and resolve_style returns a concrete style unchanged while
 * sending Auto through those two. The expected scores are rebuilt from the feature centres in
 * on_centres and from a seeded jitter, so a failure shows whether a feature weight, the tie rule
 * or the handling of NaN features changed. Ties and NaN scores are checked directly on pick_style.
 */
#include <gtest/gtest.h>

#include <limits>

#include "art/analysis_fixture.hpp"
#include "art/auto_style.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"

namespace morvale::art {
namespace {

using testing::analysis_with;
using testing::Features;

// Every feature exactly on its centre: each score is its jitter alone.
Features on_centres(std::uint64_t identity_seed) {
  // zero_ratio and high_ratio are left at their Features defaults because no score here depends on
  // them.
  return {.mean_entropy = 0.63,
          .entropy_spread = 0.6,
          .code_ratio = 0.45,
          .printable_ratio = 0.32,
          .repeat_ratio = 0.05,
          .region_score = 0.55,
          .import_score = 0.6,
          .string_score = 0.32,
          .identity_seed = identity_seed};
}

// Rebuilds the per-style jitter: the hash of the identity seed and a per-style salt, moved to
// centre on zero and scaled by 1.8.
double jitter(std::uint64_t id, std::uint64_t salt) {
  return (platform::hash_unit(id, salt) - 0.5) * 1.8;
}

TEST(ResolveStyle, PassesConcreteStylesThrough) {
  const Features extremes[] = {on_centres(1),
                               {.mean_entropy = 9, .code_ratio = 9, .identity_seed = 2},
                               {.printable_ratio = 9, .string_score = 9, .identity_seed = 3}};
  for (const Features& f : extremes) {
    const analysis::Analysis a = analysis_with(f);
    for (Style s : {Style::Flux, Style::Orbit, Style::Strata, Style::Mosaic}) {
      EXPECT_EQ(resolve_style(a, s), s);
    }
    // Auto always resolves to one of the four concrete styles, even for extreme feature values.
    EXPECT_NE(resolve_style(a, Style::Auto), Style::Auto);
  }
}

TEST(ResolveStyle, OnCentresTheJitterAloneDecides) {
  for (std::uint64_t id = 0; id < 200; ++id) {
    const analysis::Analysis a = analysis_with(on_centres(id));
    const StyleScores s = style_scores(a);
    // Exact equality holds because every feature term is zero at its centre, so the score is the
    // jitter alone.
    EXPECT_EQ(s.flux, jitter(id, 0xF1));
    EXPECT_EQ(s.orbit, jitter(id, 0x0B));
    EXPECT_EQ(s.strata, jitter(id, 0x57));
    EXPECT_EQ(s.mosaic, jitter(id, 0x30));
    EXPECT_EQ(resolve_style(a, Style::Auto), pick_style(s));
  }
}

TEST(ResolveStyle, ScoresUseTheTwoFeaturesOfEachStyle) {
  // Flux pairs mean_entropy (+1) with code_ratio (-1) for 0, and Mosaic's region_score offsets the
  // spread's -2 units for 0.
  const analysis::Analysis a = analysis_with({.mean_entropy = 0.71,   // +1 unit
                                              .entropy_spread = 0.2,  // -2 units
                                              .code_ratio = 0.3,      // -1 unit
                                              .printable_ratio = 0.47,
                                              .repeat_ratio = 0.0,
                                              .region_score = 0.85,
                                              .import_score = 0.5,
                                              .string_score = 0.92,
                                              .identity_seed = 77});
  const StyleScores s = style_scores(a);
  EXPECT_NEAR(s.flux - jitter(77, 0xF1), 0.0, 1e-12);
  EXPECT_NEAR(s.orbit - jitter(77, 0x0B), -1.5, 1e-12);
  EXPECT_NEAR(s.strata - jitter(77, 0x57), 3.0, 1e-12);
  EXPECT_NEAR(s.mosaic - jitter(77, 0x30), 0.0, 1e-12);
}

struct WinnerCase {
  Style style;
  Features features;
};

TEST(ResolveStyle, AStrongFeaturePairWinsWhateverTheJitter) {
  // Every feature sits far below its centre, and each case then raises only the two features of
  // its own style, so that pair alone pushes the winner up.
  const Features low{.mean_entropy = -9,
                     .entropy_spread = -9,
                     .code_ratio = -9,
                     .printable_ratio = -9,
                     .repeat_ratio = -9,
                     .region_score = -9,
                     .import_score = -9,
                     .string_score = -9};
  WinnerCase cases[] = {
      {Style::Flux, low}, {Style::Orbit, low}, {Style::Strata, low}, {Style::Mosaic, low}};
  cases[0].features.mean_entropy = cases[0].features.code_ratio = 9;
  cases[1].features.repeat_ratio = cases[1].features.import_score = 9;
  cases[2].features.printable_ratio = cases[2].features.string_score = 9;
  cases[3].features.region_score = cases[3].features.entropy_spread = 9;
  for (WinnerCase c : cases) {
    for (std::uint64_t id = 0; id < 50; ++id) {
      // Multiplying by 0x51ED spreads the 50 seeds apart, so the jitter differs from case to case.
      c.features.identity_seed = id * 0x51ED;
      const analysis::Analysis a = analysis_with(c.features);
      EXPECT_EQ(resolve_style(a, Style::Auto), c.style);
      const StyleScores s = style_scores(a);
      for (double score : {s.flux, s.orbit, s.strata, s.mosaic}) {
        EXPECT_GT(score, -5.9);
        // The bounds show that scores stay within ±5.9 even with features at ±9.
        EXPECT_LT(score, 5.9);
      }
    }
  }
}

TEST(PickStyle, EqualScoresGoToTheEarlierStyle) {
  struct Case {
    StyleScores scores;
    Style want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double lowest = std::numeric_limits<double>::lowest();
  // Scores are listed in the order Flux, Orbit, Strata, Mosaic, and ties go to the earlier style;
  // for example {0, 3, 1, 3} ties Orbit and Mosaic, and Orbit wins.
  const Case cases[] = {
      {{1, 1, 1, 1}, Style::Flux},
      {{0, 1, 1, 1}, Style::Orbit},
      {{0, 0, 1, 1}, Style::Strata},
      {{0, 0, 0, 1}, Style::Mosaic},
      {{2, 1, 2, 2}, Style::Flux},
      {{0, 3, 1, 3}, Style::Orbit},
      // A Flux score that is not a number is the most negative finite value: ties still go to it.
      {{nan, lowest, lowest, lowest}, Style::Flux},
      {{nan, -1e300, lowest, lowest}, Style::Orbit},
      // Later NaN scores never win.
      {{-1, nan, nan, nan}, Style::Flux},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_style(c.scores), c.want) << c.scores.flux << " " << c.scores.orbit << " "
                                            << c.scores.strata << " " << c.scores.mosaic;
  }
}

TEST(ResolveStyle, NotANumberFeatureCountsAsFarBelowItsCentre) {
  Features f = on_centres(5);
  f.mean_entropy = std::numeric_limits<double>::quiet_NaN();
  const StyleScores s = style_scores(analysis_with(f));
  // A NaN mean_entropy adds -2.5, and code_ratio at its centre adds 0.
  EXPECT_EQ(s.flux, jitter(5, 0xF1) + -2.5 + 0.0);
}

}  // namespace
}  // namespace morvale::art
