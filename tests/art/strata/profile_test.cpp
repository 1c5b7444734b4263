/*
 * Tests how the strata style turns a byte range of an analysis into a 256-entry profile, and how
 * the ridges built from profiles are scaled. plain_profile spells the steps out: take the range's
 * byte histogram, reorder it so bytes read as signed values, and raise each share to the power
 * 0.42 minus a floor. The two middle entries are then damped, the result is smoothed with a 15-tap
 * Gaussian, and a sine envelope is applied. strata_profile is compared with it bit for bit. The
 * amplitude tests check the 90th-percentile peak, and that ridges scaled by it rise a fixed number
 * of height steps.
 */
#include "strata/profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "strata/ridge.hpp"
#include "analysis/record.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "art/strata/strata_fixture.hpp"

namespace morvale::art {
namespace {

using testing::regions_of;
using testing::uniform_input;

std::size_t argmax(const StrataProfile& p) {
  // Index of the first largest entry, that is, where the profile peaks.
  return static_cast<std::size_t>(std::max_element(p.begin(), p.end()) - p.begin());
}

TEST(StrataProfile, AllZeroBytesGiveOneDampedBumpAroundTheMiddle) {
  // Only one byte value occurs, so only entry 128 (0x00 read as signed) is above the floor. Its
  // bump is centred there and is exactly zero beyond seven taps on either side.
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
  // Every share is 1/256, so before damping every entry equals 0.45 · (1/256)^0.42. The profile is
  // then the sine envelope, except where the damped middle pulls it down.
  EXPECT_NEAR(p[64], 0.033377863980692986, 1e-13);
  EXPECT_NEAR(p[0], 0.0007448236833805498, 1e-13);
  EXPECT_NEAR(p[255], 0.0007448236833805811, 1e-13);
  // 0x00 and 0xFF are damped, so the middle sits below its neighbours ten places out.
  EXPECT_LT(p[128], p[118]);
}

TEST(StrataProfile, BytesAreLaidOutAsSignedValues) {
  // The profile index is the byte XOR 0x80: 0x90 goes to 0x10 = 16, and 0x70 goes to 0xF0 = 240.
  const std::pair<std::uint8_t, std::size_t> cases[] = {
      {0x01, 129}, {0x40, 192}, {0xC0, 64}, {0x90, 16}, {0x70, 240}};
  for (const auto& [byte, at] : cases) {
    const analysis::Analysis a = uniform_input(regions_of({1000}), byte);
    EXPECT_EQ(argmax(strata_profile(a, 0, 1000)), at) << int{byte};
  }
}

TEST(StrataProfile, EmptyRangeIsFlat) {
  const analysis::Analysis a = uniform_input(regions_of({1000}), 0x41);
  // An empty range gives all-zero shares, each clamped at the floor to 0. So does an analysis with
  // no byte profile. Either way the peak is 0.
  const StrataProfile p = strata_profile(a, 500, 500);
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](double v) { return v == 0.0; }));
  EXPECT_EQ(profile_peak(p), 0.0);
  const analysis::Analysis nothing;  // no byte profile at all
  EXPECT_EQ(profile_peak(strata_profile(nothing, 0, 10)), 0.0);
}

TEST(StrataAmplitude, NinetiethPercentilePeak) {
  // The expected values pick index 9 of ten, 18 of twenty and 0 of one from the ascending order,
  // that is, 0.9 · n capped at n − 1.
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
  // The target is (6.5 + 2.5 · spread) steps. With spread 0.4 that is 7.5 · 0.01 = 0.075, and
  // 0.075 / 0.5 = 0.15.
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
  // The first four fields are the left and right x, the amplitude and the step, the same fields
  // plain_outline reads.
  RidgeFrame frame{0.1, 0.9, strata_amplitude(spread, profiles, step), step, 0.001};
  std::vector<render::Point> outline;
  for (const StrataProfile& p : profiles) {
    ridge_outline(p, 0.5, frame, outline);
    // Each window of zeros gives the same profile, so each ridge top stands (6.5 + 2.5 · 0.3) ·
    // 0.01 = 0.0725 above its baseline, well under the 14-step cap.
    EXPECT_NEAR(0.5 - ridge_top(outline), (6.5 + 2.5 * spread) * step, 1e-12);
  }
}

// The profile written plainly: a power for every byte value and a clamped index for every tap.
StrataProfile plain_profile(const analysis::Analysis& a, std::uint64_t start, std::uint64_t end) {
  const std::array<double, 256> hist = analysis::range_histogram(a, start, end);
  // -0.0 is the exact identity for addition, so the start value does not change the sum. total is
  // at least 1, so an empty range divides by 1.
  double sum = -0.0;
  for (double h : hist) sum += h;
  const double total = fmath::max(sum, 1.0);
  // A share whose power falls below this floor clamps to 0, so rare byte values add nothing.
  const double floor = fmath::pow(1.0 / 256.0, 0.42) * 0.55;
  StrataProfile v{};
  for (std::size_t i = 0; i < 256; ++i) {
    const double g = (i == 127 || i == 128) ? 0.55 : 1.0;
    // i ^ 0x80 swaps the two halves, which puts byte 0x80 at index 0 and 0x7F at 255. The damped
    // middle pair, 127 and 128, holds bytes 0xFF and 0x00.
    v[i] = fmath::max(fmath::pow(hist[i ^ 0x80] / total, 0.42) - floor, 0.0) * g;
  }
  double kernel[15];
  double kernel_sum = 0.0;
  for (int d = -7; d <= 7; ++d) {
    // This is a Gaussian with σ = 2.1; (2.1 + 2.1) · 2.1 is 2σ², grouped so the rounding matches
    // strata_profile's.
    kernel[d + 7] = fmath::exp(-static_cast<double>(d * d) / ((2.1 + 2.1) * 2.1));
    kernel_sum += kernel[d + 7];
  }
  StrataProfile out{};
  for (std::size_t j = 0; j < 256; ++j) {
    double acc = 0.0;
    for (int d = -7; d <= 7; ++d)
      acc +=
          v[static_cast<std::size_t>(std::clamp(static_cast<int>(j) + d, 0, 255))] * kernel[d + 7];
    // The angle runs from just above 0 to just below π across the 256 entries, so sin^0.8 is near
    // zero at the ends and near one in the middle.
    const double angle = ((static_cast<double>(j) + 0.5) * fmath::PI) * (1.0 / 256.0);
    out[j] = fmath::pow(fmath::sin(angle), 0.8) * (acc / kernel_sum);
  }
  return out;
}

std::vector<std::uint64_t> bits_of(const StrataProfile& p) {
  std::vector<std::uint64_t> bits;
  // Comparing bit patterns tells +0 from -0 and makes NaNs comparable, neither of which EXPECT_EQ
  // on doubles does.
  for (double v : p) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

TEST(StrataProfile, MatchesThePlainComputationBitForBit) {
  // A zero share skips the power: 0^0.42 must be +0, below the floor.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(fmath::pow(0.0, 0.42)), 0u);
  // Sparse windows (a few byte values each, as in a small input) with the ends of the spectrum
  // (bytes 0x7F and 0x80) among them, so the kernel's clamped taps are exercised.
  analysis::Analysis a = uniform_input(regions_of({4096}), 0x00, 1024);
  // A fixed seed makes the windows identical on every run. The first draw in each window is one of
  // bytes 0x7E to 0x81, which map to indices 254, 255, 0 and 1, where the kernel's taps clamp.
  std::uint64_t state = 5;
  for (analysis::ProfileCounts& w : a.byte_profile) {
    w.fill(0);
    for (int k = 0; k < 3; ++k) {
      state = platform::splitmix64(state);
      const std::uint8_t byte = k == 0 ? static_cast<std::uint8_t>(0x7E + state % 4)
                                       : static_cast<std::uint8_t>(state >> 8);
      w[byte] += 1 + static_cast<std::uint32_t>(state % 3);
    }
  }
  // The ranges cover the whole input, short spans inside and at its end, and an empty range.
  for (const auto& [from, to] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0, 4096}, {0, 64}, {13, 77}, {1000, 1003}, {4090, 4096}, {500, 500}}) {
    EXPECT_EQ(bits_of(strata_profile(a, from, to)), bits_of(plain_profile(a, from, to)))
        << from << " " << to;
  }
  const analysis::Analysis zeros = uniform_input(regions_of({4096}), 0x00);
  EXPECT_EQ(bits_of(strata_profile(zeros, 0, 4096)), bits_of(plain_profile(zeros, 0, 4096)));
}

}  // namespace
}  // namespace morvale::art
