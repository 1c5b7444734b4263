#pragma once
// Seeded generators and gradient noise: every random-looking decision is a pure function of seeds.
#include <array>
#include <bit>
#include <cstdint>

#include "platform/hash.hpp"

namespace morvale::seeds {

// xoshiro256** drawing generator; a plain value, never shared between threads.
struct ArtRng {
  std::uint64_t s0 = 1, s1 = 0, s2 = 0, s3 = 0;

  static ArtRng from_seed(std::uint64_t a);
  std::uint64_t next_u64() {
    const std::uint64_t result = std::rotl(s1 * 5, 7) * 9;
    const std::uint64_t t = s1 << 17;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = std::rotl(s3, 45);
    return result;
  }
  double next_f64() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }
  // One draw; hi - lo is evaluated first.
  double range(double lo, double hi) {
    const double span = hi - lo;
    return lo + span * next_f64();
  }
  bool operator==(const ArtRng&) const = default;
};

// A child generator derived from a parent that is read, not advanced.
ArtRng seed_rng(const ArtRng& parent, std::uint64_t salt);

inline constexpr std::uint64_t FLUX_SALT = 241;
inline constexpr std::uint64_t MOSAIC_SALT = 12378;

struct NoiseDirection {
  double x, y;
};
extern const std::array<NoiseDirection, 16> NOISE_DIRECTIONS;

// The gradient noise at offset (u, v) inside a lattice cell from the components of its corner
// gradients, for a double or for lanes of doubles (a GCC vector evaluates several cells at
// once with the same lane-wise IEEE operations, so each lane equals the scalar result).
template <typename T>
inline T noise_in_cell_lanes(T g00x, T g00y, T g10x, T g10y, T g01x, T g01y, T g11x, T g11y, T u,
                             T v) {
  const auto fade = [](T t) { return ((6.0 * t - 15.0) * t + 10.0) * ((t * t) * t); };
  const T a = g00x * u + g00y * v;
  const T b = g10x * (u - 1.0) + g10y * v;
  const T c = g01x * u + g01y * (v - 1.0);
  const T d = g11x * (u - 1.0) + g11y * (v - 1.0);
  const T fu = fade(u);
  const T fv = fade(v);
  const T e = a + fu * (b - a);
  const T f = c + fu * (d - c);
  return (e + fv * (f - e)) * 1.414;
}

// The gradient noise at offset (u, v) inside a lattice cell whose corner gradients are given;
// callers that know the corners another way (a per-painting table) share the interpolation.
// Inline: the flow field evaluates it a dozen times per streamline step.
inline double noise_in_cell(const NoiseDirection& g00, const NoiseDirection& g10,
                            const NoiseDirection& g01, const NoiseDirection& g11, double u,
                            double v) {
  return noise_in_cell_lanes(g00.x, g00.y, g10.x, g10.y, g01.x, g01.y, g11.x, g11.y, u, v);
}
double gradient_noise(double x, double y, std::uint64_t seed);
// Three octaves of gradient noise, normalised to about -1..1.
double fractal_noise(double x, double y, std::uint64_t seed);

}  // namespace morvale::seeds