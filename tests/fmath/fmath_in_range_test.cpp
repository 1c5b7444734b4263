#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "fmath/fmath.hpp"

namespace morvale::fmath {
namespace {

// The in-range floor and ceil must equal the saturating conversions of floor and ceil wherever
// they are used: signed zeros, fractions either side of an integer, neighbouring doubles and the
// largest values below the range's end.
TEST(FmathInRange, FloorAndCeilAreTheSaturatingOnesOnTheirRange) {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                -0.5,
                                1.0,
                                -1.0,
                                2.999,
                                -2.999,
                                1e-300,
                                -1e-300,
                                67108863.5,
                                -67108863.5,
                                67108864.0,
                                -67108864.0,
                                0x1.fffffffffffffp61,
                                -0x1.fffffffffffffp61};
  for (const double v : std::vector<double>(values)) {
    if (v == 0.0) continue;
    // Its neighbours on either side: the adjacent bit patterns of a nonzero double.
    values.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + 1));
    values.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) - 1));
  }
  for (int k = -40; k <= 40; ++k) values.push_back(k * 0.25);
  for (const double v : values) {
    EXPECT_EQ(floor_i64_in_range(v), sat_i64(floor(v))) << v;
    EXPECT_EQ(ceil_i64_in_range(v), sat_i64(ceil(v))) << v;
  }
}

}  // namespace
}  // namespace morvale::fmath
