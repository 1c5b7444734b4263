#include "strata/profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "strata/ridge.hpp"
#include "art/strata/strata_fixture.hpp"

namespace morvale::art {
namespace {

using testing::regions_of;
using testing::uniform_input;

std::size_t argmax(const StrataProfile& p) {
  return static_cast<std::size_t>(std::max_element(p.begin(), p.end()) - p.begin());
}

TEST(StrataProfile, AllZeroBytesGiveOneDampedBumpAroundTheMiddle) {
  const analysis::Analysis a = uniform_input(regions_of({4096}), 0x00);
  const StrataProfile p = strata_profile(a, 0, 4096);
  // Worked out independently: (1 − floor) · 0.55 spread by the σ = 2.1 kernel, times the sine
  // envelope.
  const std::pair<std::size_t, double> expected[] = {
      {121, 0.000381438950537732},   {124, 0.01611099225676983}, {127, 0.08831457518101649},
      {128, 0.09891726989315747},    {129, 0.08830393514063356}, {132, 0.01610322367331808},
      {135, 0.00038111660259176135},
  };
  for (const auto& [j, v] : expected) EXPECT_NEAR(p[j], v, 1e-13) << j;
  for (std::size_t j = 0; j < 256; ++j) {
    if (j < 121 || j > 135) {
      EXPECT_EQ(p[j], 0.0) << j;
    }
  }
}

TEST(StrataProfile, UniformBytesGiveTheEnvelopeShape) {
  analysis::Analysis a = uniform_input(regions_of({256 * 64}), 0x00);
  for (analysis::ProfileCounts& w : a.byte_profile) w.fill(4);  // every byte value equally often
  const StrataProfile p = strata_profile(a, 0, a.size);
  EXPECT_NEAR(p[64], 0.033377863980692986, 1e-13);
  EXPECT_NEAR(p[0], 0.0007448236833805498, 1e-13);
  EXPECT_NEAR(p[255], 0.0007448236833805811, 1e-13);
  // 0x00 and 0xFF are damped, so the middle sits below its neighbours ten places out.
  EXPECT_LT(p[128], p[118]);
}

TEST(StrataProfile, BytesAreLaidOutAsSignedValues) {
  const std::pair<std::uint8_t, std::size_t> cases[] = {
      {0x01, 129}, {0x40, 192}, {0xC0, 64}, {0x90, 16}, {0x70, 240}};
  for (const auto& [byte, at] : cases) {
    const analysis::Analysis a = uniform_input(regions_of({1000}), byte);
    EXPECT_EQ(argmax(strata_profile(a, 0, 1000)), at) << int{byte};
  }
}

TEST(StrataProfile, EmptyRangeIsFlat) {
  const analysis::Analysis a = uniform_input(regions_of({1000}), 0x41);
  const StrataProfile p = strata_profile(a, 500, 500);
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](double v) { return v == 0.0; }));
  EXPECT_EQ(profile_peak(p), 0.0);
  const analysis::Analysis nothing;  // no byte profile at all
  EXPECT_EQ(profile_peak(strata_profile(nothing, 0, 10)), 0.0);
}

TEST(StrataAmplitude, NinetiethPercentilePeak) {
  std::vector<double> ten{5, 3, 9, 1, 7, 2, 10, 4, 8, 6};
  EXPECT_EQ(peak_p90(ten), 10.0);  // index min(9, 9)
  std::vector<double> twenty;
  for (int i = 20; i >= 1; --i) twenty.push_back(i);
  EXPECT_EQ(peak_p90(twenty), 19.0);  // index 18
  EXPECT_EQ(peak_p90(std::vector<double>{0.25}), 0.25);
}

TEST(StrataAmplitude, ScalesTheTypicalPeakToSevenOrSoSteps) {
  StrataProfile half{};
  half[100] = 0.5;
  const std::vector<StrataProfile> profiles(4, half);
  EXPECT_DOUBLE_EQ(strata_amplitude(0.4, profiles, 0.01), 0.15);  // 7.5 steps / 0.5
  // Only flat profiles: the peak counts as 1e-6.
  const std::vector<StrataProfile> flat(3, StrataProfile{});
  EXPECT_NEAR(strata_amplitude(0.0, flat, 0.01), 65000.0, 1e-6);
}

TEST(StrataAmplitude, ZeroBytesRidgesAllRiseTheSameNumberOfSteps) {
  const double spread = 0.3;
  const double step = 0.01;
  const analysis::Analysis a = uniform_input(regions_of({8000}), 0x00);
  std::vector<StrataProfile> profiles;
  for (std::uint64_t k = 0; k < 8; ++k)
    profiles.push_back(strata_profile(a, k * 1000, k * 1000 + 1000));
  RidgeFrame frame{0.1, 0.9, strata_amplitude(spread, profiles, step), step, 0.001};
  std::vector<render::Point> outline;
  for (const StrataProfile& p : profiles) {
    ridge_outline(p, 0.5, frame, outline);
    EXPECT_NEAR(0.5 - ridge_top(outline), (6.5 + 2.5 * spread) * step, 1e-12);
  }
}

}  // namespace
}  // namespace morvale::art