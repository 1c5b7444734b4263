/*
 * Checks tile_stats, which summarises the window samples under a byte range into mean entropy,
 * entropy variance, printable and zero ratios and a coherence-weighted mean angle, and
 * TileSampler, whose answers must match tile_stats exactly. Each test lays out samples of a fixed
 * window size with tiled_analysis, then probes ranges inside one window, across window edges, past
 * the last sample and at the top of the 64-bit range.
 */
#include "mosaic/tile_stats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "art/mosaic/mosaic_fixture.hpp"

namespace morvale::art {
namespace {

using testing::sample_of;
using testing::tiled_analysis;

constexpr double PI = 3.14159265358979323846;

TEST(TileStats, NoSamplesGiveZeroes) {
  // With no samples, every field equals a default-constructed TileStats, through either path.
  const analysis::Analysis a = tiled_analysis({1000}, {}, 0.0);
  EXPECT_EQ(tile_stats(a, 0, 1000), TileStats{});
  EXPECT_EQ(TileSampler(a).stats(0, 1000), TileStats{});
}

TEST(TileStats, RangeInsideOneWindowIsThatSample) {
  const analysis::Analysis a = tiled_analysis(
      {400}, {sample_of(0.25f), sample_of(0.75f, 0.5f, 0.125f, 1.0f, 0.5f), sample_of(0.5f)},
      100.0);
  // Bytes 120 to 179 lie inside the second 100-byte window, so only its sample counts and the
  // variance is zero.
  const TileStats s = tile_stats(a, 120, 180);
  EXPECT_EQ(s.entropy, 0.75);
  EXPECT_EQ(s.entropy_variance, 0.0);
  EXPECT_EQ(s.printable_ratio, 0.5);
  EXPECT_EQ(s.zero_ratio, 0.125);
  EXPECT_NEAR(s.angle, 1.0, 1e-12);
}

// The sample holding the last byte of the range is read, the one after it is not.
TEST(TileStats, SampleOfTheLastByteIsIncluded) {
  const analysis::Analysis a =
      tiled_analysis({300}, {sample_of(0.25f), sample_of(0.75f), sample_of(1.0f)}, 100.0);
  EXPECT_EQ(tile_stats(a, 0, 100).entropy, 0.25);
  // Byte 100 opens the second window, so 0..101 averages 0.25 and 0.75: mean 0.5, variance (0.25²
  // + 0.25²) / 2 = 0.0625.
  const TileStats two = tile_stats(a, 0, 101);
  EXPECT_EQ(two.entropy, 0.5);
  EXPECT_EQ(two.entropy_variance, 0.0625);
  // Past the last sample the range is read from the last one.
  EXPECT_EQ(tile_stats(a, 5000, 9000).entropy, 1.0);
  // An empty range at offset 0 still reads the sample of window 0.
  EXPECT_EQ(tile_stats(a, 0, 0).entropy, 0.25);
}

TEST(TileStats, AngleIsTheCoherenceWeightedCircularMean) {
  struct Case {
    float a0, c0, a1, c1;
    double expected;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.5707964f, 1.0f, PI / 4},  // halfway between 0 and pi/2
      {3.0f, 1.0f, -3.0f, 1.0f, PI},           // across the seam: pi, not 0
      {0.5f, 1.0f, 2.0f, 0.0f, 0.5},           // an incoherent sample has no say
      {1.0f, 0.0f, 2.0f, 0.0f, 0.0},           // no coherence at all: atan2(0, 0)
  };
  for (const Case& c : cases) {
    const analysis::Analysis a = tiled_analysis(
        {200}, {sample_of(0.5f, 0, 0, c.a0, c.c0), sample_of(0.5f, 0, 0, c.a1, c.c1)}, 100.0);
    EXPECT_NEAR(tile_stats(a, 0, 200).angle, c.expected, 1e-6) << c.a0 << " " << c.a1;
  }
}

TEST(TileStats, SamplerAnswersExactlyAsTileStats) {
  std::vector<analysis::WindowSample> samples;
  for (int i = 0; i < 97; ++i) {
    const float f = static_cast<float>(i);
    samples.push_back(sample_of(static_cast<float>((i * 37) % 101) / 100.0f,
                                static_cast<float>((i * 13) % 17) / 16.0f,
                                static_cast<float>((i * 7) % 11) / 10.0f, f * 0.37f - 3.0f,
                                static_cast<float>((i * 5) % 9) / 8.0f));
  }
  const analysis::Analysis a = tiled_analysis({97 * 64}, samples, 64.0);
  const TileSampler sampler(a);
  for (std::uint64_t start = 0; start < 97 * 64; start += 211) {
    // End starts at start, so empty ranges are compared, and runs up to 300 bytes past the data,
    // so ranges outrunning the last sample are compared too.
    for (std::uint64_t end = start; end < 97 * 64 + 300; end += 157) {
      const TileStats expected = tile_stats(a, start, end);
      EXPECT_EQ(sampler.stats(start, end), expected) << start << " " << end;
      // content_stats is held to tile_stats only on entropy, variance and printable ratio.
      const TileStats content = sampler.content_stats(start, end);
      EXPECT_EQ(content.entropy, expected.entropy);
      EXPECT_EQ(content.entropy_variance, expected.entropy_variance);
      EXPECT_EQ(content.printable_ratio, expected.printable_ratio);
    }
  }
}

TEST(TileStats, HugeOffsetsAndOddWindowSizesStayInside) {
  // With window size 0 and two samples, an offset next to the 64-bit maximum must still resolve to
  // the last sample, entropy 1.0.
  const analysis::Analysis a = tiled_analysis({1}, {sample_of(0.5f), sample_of(1.0f)}, 0.0);
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(tile_stats(a, top - 1, top).entropy, 1.0);
  EXPECT_EQ(tile_stats(a, 0, 1).entropy, 0.5);  // 0 / 0 reads the first sample alone
}

}  // namespace
}  // namespace morvale::art
