#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "fmath/fmath.hpp"

namespace morvale::fmath {
namespace {

constexpr double NAN64 = std::numeric_limits<double>::quiet_NaN();
constexpr double INF64 = std::numeric_limits<double>::infinity();

struct MinMaxCase {
  double a, b;
  double min, max;  // expected, compared bit for bit (so -0 and +0 differ)
};

// A NaN operand is ignored, two NaNs give NaN, and -0 counts as below +0 whichever side it
// comes from (the C library's fmin/fmax answer differently on x86-64 and aarch64 there).
constexpr MinMaxCase CASES[] = {
    {1.0, 2.0, 1.0, 2.0},           {2.0, 1.0, 1.0, 2.0},       {-3.5, 3.5, -3.5, 3.5},
    {NAN64, 1.0, 1.0, 1.0},         {1.0, NAN64, 1.0, 1.0},     {-INF64, NAN64, -INF64, -INF64},
    {0.0, -0.0, -0.0, 0.0},         {-0.0, 0.0, -0.0, 0.0},     {-0.0, -0.0, -0.0, -0.0},
    {INF64, -INF64, -INF64, INF64}, {5e-324, 0.0, 0.0, 5e-324}, {7.25, 7.25, 7.25, 7.25},
};

TEST(FmathMinMax, IgnoreNanAndOrderSignedZeros) {
  for (const MinMaxCase& c : CASES) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fmath::min(c.a, c.b)),
              std::bit_cast<std::uint64_t>(c.min))
        << "min(" << c.a << ", " << c.b << ")";
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fmath::max(c.a, c.b)),
              std::bit_cast<std::uint64_t>(c.max))
        << "max(" << c.a << ", " << c.b << ")";
    float fa = static_cast<float>(c.a);
    float fb = static_cast<float>(c.b);
    float fmin = static_cast<float>(c.min);
    float fmax = static_cast<float>(c.max);
    if (c.a == 5e-324 || c.b == 5e-324) continue;  // not a float
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fmath::min(fa, fb)), std::bit_cast<std::uint32_t>(fmin))
        << "min(" << fa << "f, " << fb << "f)";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fmath::max(fa, fb)), std::bit_cast<std::uint32_t>(fmax))
        << "max(" << fa << "f, " << fb << "f)";
  }
}

TEST(FmathMinMax, BothNanGiveNan) {
  EXPECT_TRUE(fmath::is_nan(fmath::min(NAN64, NAN64)));
  EXPECT_TRUE(fmath::is_nan(fmath::max(NAN64, NAN64)));
  float n = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(fmath::is_nan(fmath::min(n, n)));
  EXPECT_TRUE(fmath::is_nan(fmath::max(n, n)));
}

}  // namespace
}  // namespace morvale::fmath