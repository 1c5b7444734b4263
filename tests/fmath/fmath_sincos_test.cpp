#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "fmath/fmath.hpp"

namespace morvale::fmath {
namespace {

// sincos shares one reduction between its two results; each must still be the very bits that
// sin and cos give on their own, on the fast path, at its range ends and outside it.
void expect_same_bits(double x) {
  const SineCosine both = sincos(x);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(both.sin), std::bit_cast<std::uint64_t>(sin(x)))
      << "sin of " << std::hexfloat << x;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(both.cos), std::bit_cast<std::uint64_t>(cos(x)))
      << "cos of " << std::hexfloat << x;
}

double next_up(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + 1); }
double next_down(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - 1); }

TEST(FmathSinCos, GivesSinAndCosAtTheEdgesOfTheFastRange) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> cases = {0.0,
                               -0.0,
                               inf,
                               -inf,
                               std::numeric_limits<double>::quiet_NaN(),
                               0x1p-1074,
                               0x1p-40,
                               1.0,
                               -1.0,
                               3.141592653589793,
                               1.5707963267948966,
                               0.7853981633974483,
                               1e6,
                               -1e6,
                               1e300,
                               -0x1.fffffffffffffp1023};
  // The sine's fast path starts at 2^-26, the cosine's at 2^-27; both end below 2^20.
  for (const double edge : {0x1p-27, 0x1p-26, 0x1p20}) {
    for (const double sign : {1.0, -1.0}) {
      cases.push_back(sign * edge);
      cases.push_back(sign * next_up(edge));
      cases.push_back(sign * next_down(edge));
    }
  }
  for (const double x : cases) expect_same_bits(x);
}

TEST(FmathSinCos, GivesSinAndCosAcrossTheExponentRange) {
  // A fixed SplitMix64 sequence: mantissas at random, exponents from 2^-30 to 2^25, both signs.
  std::uint64_t state = 0x5eed;
  const auto next = [&state] {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t r = next();
    const std::uint64_t exponent = 1023 - 30 + (r >> 58) % 56;
    const std::uint64_t bits =
        (r & 0x000FFFFFFFFFFFFFULL) | (exponent << 52) | (r & (1ULL << 57)) << 6;
    expect_same_bits(std::bit_cast<double>(bits));
  }
}

}  // namespace
}  // namespace morvale::fmath
