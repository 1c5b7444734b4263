/*
 * Pins the exact text of the number formatters: group_thousands with comma separators, human_size
 * choosing bytes, KB, MB, GB or TB in steps of 1024 with fewer decimals as the value grows, and
 * fixed_decimals rounding the stored binary value half to even.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "art/numbers.hpp"

namespace morvale::art {
namespace {

TEST(GroupThousands, InsertsACommaEveryThreeDigitsFromTheRight) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {10000, "10,000"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) EXPECT_EQ(group_thousands(c.n), c.text) << c.n;
}

TEST(HumanSize, PicksTheUnitAndTheDecimals) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1152, "1.12 KB"},  // exactly 1.125: the tie goes to the even digit
      {1408, "1.38 KB"},  // exactly 1.375: even digit upward
      {10239, "10.00 KB"},
      {10240, "10.0 KB"},
      {10752, "10.5 KB"},
      {102400, "100 KB"},
      {1048575, "1024 KB"},  // just below 1024 stays in KB
      {1048576, "1.00 MB"},
      {1073741824, "1.00 GB"},
      {1099511627776, "1.00 TB"},
      {1ull << 50, "1024 TB"},
      {std::numeric_limits<std::uint64_t>::max(), "16777216 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(human_size(c.n), c.text) << c.n;
}

TEST(FixedDecimals, RoundsTheExactBinaryValueHalfToEven) {
  EXPECT_EQ(fixed_decimals(1.125, 2), "1.12");
  EXPECT_EQ(fixed_decimals(1.375, 2), "1.38");
  EXPECT_EQ(fixed_decimals(2.5, 0), "2");
  EXPECT_EQ(fixed_decimals(3.5, 0), "4");
  // 1.005 is stored just below the tie, so it rounds down.
  EXPECT_EQ(fixed_decimals(1.005, 2), "1.00");
  // 0.25 is exact in binary, so this is a true tie and goes to the even digit 2.
  EXPECT_EQ(fixed_decimals(0.25, 1), "0.2");
}

}  // namespace
}  // namespace morvale::art
