/*
 * Turns 64-bit seeds into xoshiro256** generator states and into two-dimensional gradient noise.
 * gradient_noise hashes the four integer corners of a point's cell to entries of the direction
 * table and hands them to the header's shared interpolation; fractal_noise sums three such layers.
 */
#include "seeds/seeds.hpp"

#include "fmath/fmath.hpp"

namespace morvale::seeds {

ArtRng ArtRng::from_seed(std::uint64_t a) {
  ArtRng r;
  r.s0 = platform::splitmix_mix(a + 2 * platform::SPLITMIX_GAMMA);
  r.s1 = platform::splitmix_mix(a + 3 * platform::SPLITMIX_GAMMA);
  r.s2 = platform::splitmix_mix(a + 4 * platform::SPLITMIX_GAMMA);
  r.s3 = platform::splitmix_mix(a + 5 * platform::SPLITMIX_GAMMA);
  // An all-zero xoshiro state never changes and yields only zeros, so one word is forced to 1.
  if ((r.s0 | r.s1 | r.s2 | r.s3) == 0) r.s0 = 1;
  return r;
}

ArtRng seed_rng(const ArtRng& parent, std::uint64_t salt) {
  // Only s0 and s2 of the parent are read, so the same parent and salt always give the same child.
  return ArtRng::from_seed(platform::mix_seed(salt, parent.s0 ^ parent.s2));
}

const std::array<NoiseDirection, 16> NOISE_DIRECTIONS = {{
    {1.0, 0.0},
    {0.9238795, 0.3826834},
    {0.7071068, 0.7071068},
    {0.3826834, 0.9238795},
    {0.0, 1.0},
    {-0.3826834, 0.9238795},
    {-0.7071068, 0.7071068},
    {-0.9238795, 0.3826834},
    {-1.0, 0.0},
    {-0.9238795, -0.3826834},
    {-0.7071068, -0.7071068},
    {-0.3826834, -0.9238795},
    {0.0, -1.0},
    {0.3826834, -0.9238795},
    {0.7071068, -0.7071068},
    {0.9238795, -0.3826834},
}};

namespace {

const NoiseDirection& corner_gradient(std::uint64_t i, std::uint64_t j, std::uint64_t seed) {
  const std::uint64_t h = platform::splitmix64((i * platform::SPLITMIX_GAMMA) ^ seed ^
                                               (j * platform::LATTICE_Y_MULTIPLIER));
  // The top four bits of the hash index one of the sixteen directions.
  return NOISE_DIRECTIONS[h >> 60];
}

}  // namespace

double gradient_noise(double x, double y, std::uint64_t seed) {
  const double fx = fmath::floor(x);
  const double fy = fmath::floor(y);
  // Negative cells wrap through the unsigned cast: x = -0.25 gives fx = -1, u = 0.75, ix = 2^64 -
  // 1, and ix + 1 wraps to 0, so neighbouring cells still share corners.
  const auto ix = static_cast<std::uint64_t>(fmath::sat_i64(fx));
  const auto iy = static_cast<std::uint64_t>(fmath::sat_i64(fy));
  const double u = x - fx;
  const double v = y - fy;
  const NoiseDirection& g00 = corner_gradient(ix, iy, seed);
  const NoiseDirection& g10 = corner_gradient(ix + 1, iy, seed);
  const NoiseDirection& g01 = corner_gradient(ix, iy + 1, seed);
  const NoiseDirection& g11 = corner_gradient(ix + 1, iy + 1, seed);
  return noise_in_cell(g00, g10, g01, g11, u, v);
}

double fractal_noise(double x, double y, std::uint64_t seed) {
  constexpr double f = 4.120899999999999;
  const double o1 = 0.5 * gradient_noise(x, y, seed);
  const double o2 = 0.25 * gradient_noise(2.03 * x, 2.03 * y, seed + 40503);
  const double o3 = 0.125 * gradient_noise(f * x, f * y, seed + 81006);
  // 0.875 is the sum of the three octave weights, so this is their weighted mean.
  return ((o1 + o2) + o3) / 0.875;
}

}  // namespace morvale::seeds
