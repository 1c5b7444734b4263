// Every sample input of the tests, intact and cut short, paints as Orbit through the whole
// pipeline on every palette, without a pixel that is not a number.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "art/orbit/orbit_fixture.hpp"
#include "art/paint.hpp"
#include "support/fixtures.hpp"

namespace morvale::art {
namespace {

// Indexed by the running count k modulo 6. Since k % 3 and k % 2 follow from k % 6, each palette
// always meets the same aspect and frame setting.
constexpr PaletteChoice PALETTES[] = {PaletteChoice::Paper, PaletteChoice::Nocturne,
                                      PaletteChoice::Terra, PaletteChoice::Graphite,
                                      PaletteChoice::Ember, PaletteChoice::Tide};

TEST(OrbitSampleInputs, EveryFixturePaintsOnEveryPalette) {
  const std::atomic<bool> cancel{false};
  std::vector<float> reported;
  const PaintProgress progress = [&](float f) { reported.push_back(f); };
  std::size_t k = 0;
  for (const testing::Fixture& f : testing::all_fixtures()) {
    // Each fixture is painted whole, halved and cut to one byte. The check below drops a cut of
    // zero, which a one-byte fixture gives when halved, and drops every cut of an empty fixture.
    for (std::size_t cut : {f.bytes.size(), f.bytes.size() / 2, std::size_t{1}}) {
      if (cut == 0 || cut > f.bytes.size()) continue;
      const std::vector<std::uint8_t> bytes(f.bytes.begin(),
                                            f.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      const auto a = analysis::analyse_bytes(f.name, bytes, std::nullopt);
      ASSERT_TRUE(a.has_value()) << f.name;
      ArtSettings s;
      s.style = Style::Orbit;
      s.palette = PALETTES[k % 6];
      s.aspect = static_cast<Aspect>(k % 3);
      s.frame = k % 2 == 0;
      ++k;
      reported.clear();
      // paint_artwork takes the record through the whole pipeline at a long side of 160 pixels.
      const auto canvas = paint_artwork(*a, s, 160, cancel, progress);
      ASSERT_TRUE(canvas.has_value()) << f.name << " " << cut;
      EXPECT_TRUE(testing::all_finite(*canvas)) << f.name << " " << cut;
      // Orbit's six reports, then 0.93 and 1.0 from the pipeline's finish.
      const std::vector<float> expected = {0.1f, 0.18f, 0.45f, 0.65f, 0.75f, 0.9f, 0.93f, 1.0f};
      EXPECT_EQ(reported, expected) << f.name << " " << cut;
    }
  }
}

}  // namespace
}  // namespace morvale::art
