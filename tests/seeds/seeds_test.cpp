#include <gtest/gtest.h>

#include <array>

#include "seeds/seeds.hpp"
#include "platform/fmath.hpp"

namespace morvale {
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
  EXPECT_EQ(child, ArtRng::from_seed(mix_seed(241, master.s0 ^ master.s2)));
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

// The noise written out from its definition for one point, to pin the cell and the corner hashes.
double noise_by_definition(double x, double y, std::uint64_t seed) {
  const double fx = fmath::floor(x), fy = fmath::floor(y);
  const auto ix = static_cast<std::uint64_t>(static_cast<std::int64_t>(fx));
  const auto iy = static_cast<std::uint64_t>(static_cast<std::int64_t>(fy));
  auto grad = [&](std::uint64_t i, std::uint64_t j) {
    return NOISE_DIRECTIONS[splitmix64((i * SPLITMIX_GAMMA) ^ seed ^ (j * LATTICE_Y_MULTIPLIER)) >>
                            60];
  };
  const double u = x - fx, v = y - fy;
  const auto g00 = grad(ix, iy), g10 = grad(ix + 1, iy), g01 = grad(ix, iy + 1),
             g11 = grad(ix + 1, iy + 1);
  const double a = g00.x * u + g00.y * v;
  const double b = g10.x * (u - 1) + g10.y * v;
  const double c = g01.x * u + g01.y * (v - 1);
  const double d = g11.x * (u - 1) + g11.y * (v - 1);
  auto fade = [](double t) { return ((6 * t - 15) * t + 10) * ((t * t) * t); };
  const double e = a + fade(u) * (b - a);
  const double f = c + fade(u) * (d - c);
  return (e + fade(v) * (f - e)) * 1.414;
}

TEST(GradientNoise, NegativeCoordinatesUseTheCellBelow) {
  for (std::uint64_t seed : {0ull, 7ull, 0xDEADBEEFull}) {
    EXPECT_EQ(gradient_noise(-0.25, 0.5, seed), noise_by_definition(-0.25, 0.5, seed));
    EXPECT_EQ(gradient_noise(-3.6, -0.1, seed), noise_by_definition(-3.6, -0.1, seed));
    EXPECT_EQ(gradient_noise(2.5, 7.25, seed), noise_by_definition(2.5, 7.25, seed));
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

TEST(FractalNoise, SumsThreeOctavesWithTheirSeedOffsets) {
  for (double x : {-1.3, 0.2, 5.75}) {
    const double y = 0.6 * x + 0.1;
    const std::uint64_t seed = ~0ull;  // the seed additions wrap
    const double want =
        ((0.5 * gradient_noise(x, y, seed) +
          0.25 * gradient_noise(2.03 * x, 2.03 * y, seed + 40503)) +
         0.125 * gradient_noise(4.120899999999999 * x, 4.120899999999999 * y, seed + 81006)) /
        0.875;
    EXPECT_EQ(fractal_noise(x, y, seed), want);
  }
  EXPECT_EQ(2.03 * 2.03, 4.120899999999999);
}

}  // namespace
}  // namespace morvale
