#include <gtest/gtest.h>

#include <array>

#include "seeds/seeds.hpp"
#include "fmath/fmath.hpp"

namespace morvale::seeds {
namespace {

TEST(ArtRng, FromSeedIsOutputsTwoToFiveOfSplitMix64) {
  // The published SplitMix64 sequence from 1234567: its first output is skipped.
  const ArtRng r = ArtRng::from_seed(1234567);
  EXPECT_EQ(r.s0, 3203168211198807973ull);
  EXPECT_EQ(r.s1, 9817491932198370423ull);
  EXPECT_EQ(r.s2, 4593380528125082431ull);
  EXPECT_EQ(r.s3, 16408922859458223821ull);
}

TEST(ArtRng, FromSeedZeroMatchesThePublishedSequence) {
  const ArtRng r = ArtRng::from_seed(0);
  EXPECT_EQ(r.s0, 0x6e789e6aa1b965f4ull);
  EXPECT_EQ(r.s1, 0x06c45d188009454full);
}

TEST(ArtRng, NextU64IsThePublishedXoshiro256StarStar) {
  ArtRng r;
  r.s0 = 1;
  r.s1 = 2;
  r.s2 = 3;
  r.s3 = 4;
  const std::array<std::uint64_t, 6> expected = {11520ull,
                                                 0ull,
                                                 1509978240ull,
                                                 1215971899390074240ull,
                                                 1216172134540287360ull,
                                                 607988272756665600ull};
  for (std::uint64_t want : expected) EXPECT_EQ(r.next_u64(), want);
}

// Multiplicative inverse of an odd number modulo 2^64 (Newton's iteration).
std::uint64_t inverse_mod_2_64(std::uint64_t a) {
  std::uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}

// A generator whose next output is exactly `out`: solve rotl(s1 * 5, 7) * 9 = out for s1.
ArtRng generator_with_next_output(std::uint64_t out) {
  ArtRng r;
  r.s0 = 7;
  r.s1 = std::rotr(out * inverse_mod_2_64(9), 7) * inverse_mod_2_64(5);
  r.s2 = 11;
  r.s3 = 13;
  return r;
}

TEST(ArtRng, NextF64CoversZeroToJustBelowOne) {
  ArtRng small;
  small.s0 = 1;
  small.s1 = 2;
  small.s2 = 3;
  small.s3 = 4;
  small.next_u64();
  EXPECT_EQ(small.next_f64(), 0.0);  // the second output is 0

  ArtRng below = generator_with_next_output((1ull << 11) - 1);
  EXPECT_EQ(below.next_f64(), 0.0);

  ArtRng top = generator_with_next_output(~0ull);
  EXPECT_EQ(top.next_f64(), 1.0 - 0x1.0p-53);
}

TEST(ArtRng, RangeTakesTheSpanFirst) {
  ArtRng r = generator_with_next_output(1ull << 63);  // next_f64 = 0.5 exactly
  EXPECT_EQ(r.range(0.55, 1.45), 0.55 + 0.8999999999999999 * 0.5);
}

TEST(ArtRng, SeedRngReadsWithoutAdvancingTheParent) {
  const ArtRng master = ArtRng::from_seed(42);
  ArtRng untouched = master;
  ArtRng derived_from = master;
  const ArtRng child = seed_rng(derived_from, FLUX_SALT);
  EXPECT_EQ(derived_from, master);
  EXPECT_EQ(child, ArtRng::from_seed(platform::mix_seed(241, master.s0 ^ master.s2)));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(derived_from.next_u64(), untouched.next_u64());
  EXPECT_NE(seed_rng(master, FLUX_SALT), seed_rng(master, MOSAIC_SALT));
}

TEST(GradientNoise, IsZeroOnTheLattice) {
  for (double x : {-1e6, -3.0, -1.0, 0.0, 2.0, 17.0}) {
    for (double y : {-5.0, 0.0, 1.0, 9.0}) {
      EXPECT_EQ(gradient_noise(x, y, 0x1234), 0.0) << x << ", " << y;
    }
  }
}

TEST(GradientNoise, IsContinuousAcrossCellBordersOnBothSidesOfZero) {
  // Picking the cell by truncation instead of floor breaks continuity at negative borders.
  constexpr double eps = 1e-9;
  for (double border = -4.0; border <= 4.0; border += 1.0) {
    for (double other : {-2.3, 0.4, 3.7}) {
      const std::uint64_t seed = 99;
      EXPECT_NEAR(gradient_noise(border - eps, other, seed),
                  gradient_noise(border + eps, other, seed), 1e-7)
          << "x border " << border;
      EXPECT_NEAR(gradient_noise(other, border - eps, seed),
                  gradient_noise(other, border + eps, seed), 1e-7)
          << "y border " << border;
    }
  }
}

// Reference values of known points, fixed when the noise was checked against its definition
// term by term: a change of cell, corner hash, fade or scale shows here. Points in negative
// cells test that they take the cell below.
TEST(GradientNoise, MatchesReferenceValues) {
  struct Case {
    std::uint64_t seed;
    double x, y, want;
  };
  const Case cases[] = {
      {0, -0.25, 0.5, -0x1.99adf3bef8269p-7},
      {0, -3.6, -0.1, -0x1.6af9a61eca569p-3},
      {0, 2.5, 7.25, -0x1.ba6ee9622bfe9p-2},
      {7, -0.25, 0.5, 0x1.1a944d6bf70c1p-1},
      {7, -3.6, -0.1, -0x1.b95f63cbc6f24p-3},
      {7, 2.5, 7.25, -0x1.9c13c955252abp-2},
      {0xDEADBEEF, -0.25, 0.5, 0x1.e6450ba64e982p-2},
      {0xDEADBEEF, -3.6, -0.1, -0x1.4ed23ad3e43b3p-4},
      {0xDEADBEEF, 2.5, 7.25, -0x1.1fb30c659093ep-1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gradient_noise(c.x, c.y, c.seed), c.want) << c.seed << " " << c.x << ", " << c.y;
  }
}

TEST(GradientNoise, StaysWithinOneAndSaturatesHugeCoordinates) {
  for (int i = -200; i < 200; ++i) {
    const double x = i * 0.173, y = i * -0.291 + 0.5;
    const double n = gradient_noise(x, y, 5);
    EXPECT_LE(fmath::abs(n), 1.0);
  }
  for (double big : {1e19, -1e19, 9.3e18, -9.3e18}) {
    const double n = gradient_noise(big, 0.5, 3);
    EXPECT_TRUE(fmath::is_finite(n));
    EXPECT_LE(fmath::abs(n), 1.0);
  }
  EXPECT_EQ(gradient_noise(1e19, 0.5, 3), gradient_noise(2e19, 0.5, 3));
}

// Three octaves with their seed offsets; the largest seed makes the offsets wrap.
TEST(FractalNoise, MatchesReferenceValues) {
  const std::uint64_t seed = ~0ull;
  EXPECT_EQ(fractal_noise(-1.3, 0.6 * -1.3 + 0.1, seed), 0x1.b6ba697d835b5p-3);
  EXPECT_EQ(fractal_noise(0.2, 0.6 * 0.2 + 0.1, seed), -0x1.6195e37515b42p-4);
  EXPECT_EQ(fractal_noise(5.75, 0.6 * 5.75 + 0.1, seed), -0x1.81dc61890b476p-5);
}

// The octaves weigh 0.5, 0.25 and 0.125 over their sum: the result stays within one.
TEST(FractalNoise, StaysWithinOne) {
  for (int i = -300; i < 300; ++i) {
    const double n = fractal_noise(i * 0.137, i * -0.071 + 0.3, 11);
    EXPECT_LE(fmath::abs(n), 1.0) << i;
  }
}

}  // namespace
}  // namespace morvale::seeds