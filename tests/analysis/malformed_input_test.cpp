// Every sample input, cut short at many lengths and with bytes flipped at fixed seeded places,
// must still analyse into a record that keeps all its invariants.
#include <gtest/gtest.h>

#include <cctype>

#include "analysis/analysis.hpp"
#include "platform/hash.hpp"
#include "support/analysis_invariants.hpp"
#include "support/fixtures.hpp"
#include "support/sweep.hpp"

namespace morvale::analysis {
namespace {

// Analyses one input with no third argument and requires a result. check_analysis returns an empty
// string when every invariant holds and a description otherwise, so a failure shows what broke,
// and `what` tells which copy it was.
void expect_sound(const std::string& name, std::span<const std::uint8_t> bytes,
                  const std::string& what) {
  const auto result = analyse_bytes(name, bytes, std::nullopt);
  ASSERT_TRUE(result.has_value()) << what << ": " << result.error();
  EXPECT_EQ(testing::check_analysis(*result), "") << what;
}

class MalformedInput : public ::testing::TestWithParam<testing::Fixture> {};

TEST_P(MalformedInput, TruncatedCopiesStaySound) {
  const auto& f = GetParam();
  // Lengths run from 1 up to one byte short of the whole input. Each step moves n to n + 1 + n /
  // 6, giving 1, 2, 3, 4, 5, 6, 8, 10, 12, 15 and so on. Short prefixes are therefore tried
  // densely and long ones roughly geometrically.
  const testing::Cuts cuts{
      .from = 1, .to = f.bytes.size() - 1, .step = [](std::size_t n) { return n + 1 + n / 6; }};
  testing::for_each_cut(f.bytes, cuts,
                        [&f](const testing::ByteVec& cut) { expect_sound(f.name, cut, f.name); });
}

TEST_P(MalformedInput, CorruptedCopiesStaySound) {
  const auto& f = GetParam();
  // A fixed seed makes every run flip the same bytes, so a failing round can be replayed.
  std::uint64_t seed = 0xC0FFEE;
  for (int round = 0; round < 48; ++round) {
    std::vector<std::uint8_t> bytes = f.bytes;
    // Rounds take 1 to 8 flips in turn, each applied to the copy made fresh for that round.
    for (int flip = 0; flip < 1 + round % 8; ++flip) {
      seed = platform::splitmix64(seed);
      // Early bytes hold the headers and counts, so aim half of the flips there.
      const std::size_t span = (seed & 1) ? std::min<std::size_t>(bytes.size(), 512) : bytes.size();
      // Bits 8 and up pick the position inside the chosen span and bits 40 and up give the mask.
      // OR-ing in 1 keeps the mask non-zero, so each flip really changes its byte.
      bytes[(seed >> 8) % span] ^= static_cast<std::uint8_t>((seed >> 40) | 1);
    }
    expect_sound(f.name, bytes, f.name + " corrupted, round " + std::to_string(round));
  }
}

TEST_P(MalformedInput, IntactFixtureIsRecognised) {
  const auto& f = GetParam();
  const auto result = analyse_bytes(f.name, f.bytes, std::nullopt);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(testing::check_analysis(*result), "");
  // The kind label is printed so that a wrong family shows what the input was taken for.
  EXPECT_EQ(result->family, f.family) << result->kind_label;
}

INSTANTIATE_TEST_SUITE_P(AllFormats, MalformedInput, ::testing::ValuesIn(testing::all_fixtures()),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in parameter
                           // names, so every other character of the fixture name becomes '_'.
                           std::string n = info.param.name;
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace morvale::analysis
