#pragma once
// The hashing primitives every seeded decision is built on (analysis, render and art all use them).
#include <bit>
#include <cstdint>

namespace morvale::platform {

inline constexpr std::uint64_t SPLITMIX_GAMMA = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint64_t LATTICE_Y_MULTIPLIER = 0xC2B2AE3D27D4EB4Full;

// The SplitMix64 finaliser alone.
constexpr std::uint64_t splitmix_mix(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}

// One stateless SplitMix64 step: add the increment, then finalise.
constexpr std::uint64_t splitmix64(std::uint64_t x) { return splitmix_mix(x + SPLITMIX_GAMMA); }

// Two-word seed combiner: the first word is hashed and rotated, the second mixed in.
constexpr std::uint64_t mix_seed(std::uint64_t a, std::uint64_t b) {
  return splitmix64(std::rotl(splitmix64(a), 17) ^ b);
}

// Unit float in [0, 1) of a seed and a salt.
constexpr double hash_unit(std::uint64_t seed, std::uint64_t salt) {
  return static_cast<double>(splitmix64(seed ^ salt) >> 11) * 0x1.0p-53;
}

}  // namespace morvale::platform