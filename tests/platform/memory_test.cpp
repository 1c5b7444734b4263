#include "platform/memory.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/address_space.hpp"

namespace morvale::platform {
namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

TEST(CanObtain, ASizeBeyondTheAddressSpaceIsRefusedAndAnOrdinaryOneGranted) {
  EXPECT_TRUE(can_obtain(0));
  EXPECT_TRUE(can_obtain(MIB));
  EXPECT_FALSE(can_obtain(std::size_t{1} << 62));  // 4 EiB: more than any machine maps
}

// Under ulimit -v the answer follows the room left, and asking takes nothing away.
TEST(CanObtain, TheAddressSpaceLimitIsHeeded) {
  if (!testing::ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << testing::ADDRESS_SPACE_UNLIMITED_WHY;
  EXPECT_EXIT(
      {
        testing::limit_address_space_growth(256 * MIB);
        const bool small = can_obtain(64 * MIB);
        const bool large = can_obtain(1024 * MIB);
        const bool again = can_obtain(200 * MIB);
        std::fprintf(stderr, "64 MiB %d, 1 GiB %d, then 200 MiB %d\n", small, large, again);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "64 MiB 1, 1 GiB 0, then 200 MiB 1");
}

}  // namespace
}  // namespace morvale::platform
