/*
 * Pins splitmix64 to a published sequence, shows how mix_seed composes it and checks hash_unit's
 * range.
 */
#include <gtest/gtest.h>

#include "platform/hash.hpp"

namespace morvale::platform {
namespace {

TEST(Hash, SplitMix64MatchesThePublishedSequence) {
  // The published SplitMix64 generator started at 1234567: state advances by the increment.
  const std::uint64_t expected[] = {6457827717110365317ull, 3203168211198807973ull,
                                    9817491932198370423ull};
  std::uint64_t state = 1234567;
  for (std::uint64_t want : expected) {
    EXPECT_EQ(splitmix64(state), want);
    // The caller advances the state, so splitmix64 itself is checked as a pure mixing step.
    state += SPLITMIX_GAMMA;
  }
}

TEST(Hash, MixSeedIsOrderSensitive) {
  EXPECT_NE(mix_seed(1, 2), mix_seed(2, 1));
  // The rotation applied to only the first argument's hash makes swapped arguments differ.
  EXPECT_EQ(mix_seed(1, 2), splitmix64(std::rotl(splitmix64(1), 17) ^ 2));
}

TEST(Hash, HashUnitLiesInTheUnitInterval) {
  for (std::uint64_t s = 0; s < 1000; ++s) {
    // Only 1000 seeds with one fixed second argument are sampled.
    const double u = hash_unit(s, 0x1234);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

}  // namespace
}  // namespace morvale::platform
