/*
 * Tests the Strata slicing steps against hand-worked numbers and invariants. strata_slice_count
 * turns a size score into a slice count, and apportion_slices shares that count among regions by
 * weight. cut_slices then splits each region into byte ranges, set_baselines spaces the slices'
 * baselines, and sun_slice picks one slice by entry offset or by mean window entropy.
 */
#include "strata/slices.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "art/strata/strata_fixture.hpp"

namespace morvale::art {
namespace {

using testing::regions_of;

TEST(StrataSliceCount, FollowsSizeScoreFrom60To96) {
  struct Case {
    double score;
    std::uint64_t slices;
  };
  // The expected counts fit 60 + 36 × score, rounded half up: 0.25 gives 60 + 9 = 69. NaN and
  // negative scores give 0.
  const Case cases[] = {
      {0.0, 60},
      {1.0, 96},
      {0.5, 78},
      {0.25, 69},
      {1.0 / 72.0, 61},  // 60.5 rounds up
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-2.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(strata_slice_count(c.score), c.slices) << c.score;
}

TEST(StrataApportion, SingleRegionTakesEverySlice) {
  EXPECT_EQ(apportion_slices(regions_of({12345}), 78), (std::vector<std::uint64_t>{78}));
}

TEST(StrataApportion, HandWorkedShares) {
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::uint64_t total;
    std::vector<std::uint64_t> counts;
  };
  // The cases fit floored shares plus leftover slices handed out by largest remainder. For {1, 2}
  // the floors 21 and 38 leave one slice, which goes to the 0.88 remainder.
  const Case cases[] = {
      // Equal shares of 20, nothing left over.
      {{500, 500, 500}, 60, {20, 20, 20}},
      // 30.5 each: the tie on the remainder goes to the lower index.
      {{7, 7}, 61, {31, 30}},
      // The tiny region's share (0.0005) loses the remainder race: no slice at all.
      {{1, 1000000, 1000000}, 60, {0, 30, 30}},
      // Weights 1 and 2^0.8 = 1.7411: shares 21.88 and 38.12.
      {{1, 2}, 60, {22, 38}},
  };
  for (const Case& c : cases) EXPECT_EQ(apportion_slices(regions_of(c.sizes), c.total), c.counts);
}

TEST(StrataApportion, ManySmallRegionsSumExactlyToTheCount) {
  std::vector<std::uint64_t> sizes;
  // Sizes between 100 and 5099, varied so the shares have unlike remainders and the leftover
  // handout is exercised.
  for (std::uint64_t i = 0; i < 56; ++i) sizes.push_back(100 + (i * 7919) % 5000);
  for (std::uint64_t total : {60u, 78u, 96u}) {
    const auto counts = apportion_slices(regions_of(sizes), total);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}), total);
  }
}

TEST(StrataApportion, MoreRegionsThanSlicesStillSumToTheCount) {
  // 56 regions, 40 slices: some regions get none, the counts still add up.
  std::vector<std::uint64_t> sizes(56, 1000);
  // Region 3 is 90 times the others, so its weight, and its count, must exceed theirs.
  sizes[3] = 90000;
  const auto counts = apportion_slices(regions_of(sizes), 40);
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::uint64_t{0}), 40u);
  EXPECT_GT(counts[3], counts[0]);
}

TEST(StrataApportion, RegionsWithoutBytesShareInIndexOrder) {
  // Every weight 0: the shares are NaN, so each region in turn gets one slice.
  EXPECT_EQ(apportion_slices(regions_of({0, 0, 0}), 60), (std::vector<std::uint64_t>{1, 1, 1}));
  EXPECT_EQ(apportion_slices(regions_of({0, 0, 0}), 2), (std::vector<std::uint64_t>{1, 1, 0}));
  // An empty region list yields an empty result, not a failure.
  EXPECT_TRUE(apportion_slices({}, 60).empty());
}

TEST(StrataCut, SplitsEachRegionEvenlyInFileOrder) {
  // The expected ends fit start + floor(size × k / count): region 0 cuts at 3.33 → 3 and 6.67 → 6,
  // region 1 at 10 + 2 = 12.
  const auto regions = regions_of({10, 4});  // [0, 10) and [10, 14)
  const std::vector<std::uint64_t> counts{3, 2};
  const std::vector<StrataSlice> expected{
      {0, 0, 3, 0}, {0, 3, 6, 0}, {0, 6, 10, 0}, {1, 10, 12, 0}, {1, 12, 14, 0}};
  EXPECT_EQ(cut_slices(regions, counts), expected);
}

TEST(StrataCut, HugeRegionsSplitWithoutOverflow) {
  // Above 2^63, size × k overflows 64 bits for k ≥ 2, so the test checks the slices stay
  // contiguous, non-empty and end at offset + size.
  const std::uint64_t size = (std::uint64_t{1} << 63) + 5;
  std::vector<analysis::Region> regions{testing::region("big", 16, size)};
  const auto slices = cut_slices(regions, std::vector<std::uint64_t>{96});
  ASSERT_EQ(slices.size(), 96u);
  EXPECT_EQ(slices.front().start, 16u);
  EXPECT_EQ(slices.back().end, 16u + size);
  for (std::size_t k = 1; k < slices.size(); ++k) {
    EXPECT_EQ(slices[k].start, slices[k - 1].end);
    EXPECT_LT(slices[k].start, slices[k].end);
  }
  // 2^63 / 96 = 96076792050570581.33..; e = 1 floors it.
  EXPECT_EQ(slices[0].end, 16u + 96076792050570581u);
}

TEST(StrataBaselines, RegionChangeWidensTheGapByNineTenthsOfAStep) {
  std::vector<StrataSlice> slices{{0, 0, 1, 0}, {0, 1, 2, 0}, {1, 2, 3, 0}, {1, 3, 4, 0}};
  // Three gaps plus 0.9 for the change: 3.9 steps over 3.9 units.
  const double step = set_baselines(slices, 1.0, 4.9);
  // step = (4.9 − 1.0) / 3.9 = 1. Each gap adds one step, and the change between regions adds a
  // further 0.9, so slice 2 lands at 2.0 + 1.9 = 3.9.
  EXPECT_DOUBLE_EQ(step, 1.0);
  EXPECT_DOUBLE_EQ(slices[0].baseline, 1.0);
  EXPECT_DOUBLE_EQ(slices[1].baseline, 2.0);
  EXPECT_DOUBLE_EQ(slices[2].baseline, 3.9);
  EXPECT_DOUBLE_EQ(slices[3].baseline, 4.9);
}

TEST(StrataBaselines, OneSliceUsesTheWholeSpanAsItsStep) {
  std::vector<StrataSlice> slices{{0, 0, 5, 0}};
  // With no gaps the step is the whole span 0.8 − 0.3 = 0.5, and the single baseline sits at its
  // start.
  EXPECT_DOUBLE_EQ(set_baselines(slices, 0.3, 0.8), 0.5);
  EXPECT_DOUBLE_EQ(slices[0].baseline, 0.3);
}

// One sample per value with only entropy set; every other field keeps its default.
std::vector<analysis::WindowSample> entropies(std::initializer_list<float> values) {
  std::vector<analysis::WindowSample> out;
  for (float v : values) {
    analysis::WindowSample s;
    s.entropy = v;
    out.push_back(s);
  }
  return out;
}

TEST(StrataSun, EntryOffsetPicksItsSlice) {
  const std::vector<StrataSlice> slices{{0, 0, 10, 0}, {0, 10, 20, 0}, {1, 20, 30, 0}};
  const auto samples = entropies({0.9f, 0.1f, 0.1f});
  // The entry offset wins over slice 0's higher entropy. Offset 10 falls in slice 1, so a slice's
  // start is inclusive.
  EXPECT_EQ(sun_slice(slices, 25, samples, 10.0), 2u);
  EXPECT_EQ(sun_slice(slices, 10, samples, 10.0), 1u);
}

TEST(StrataSun, WithoutAUsableEntryTheMostRandomSliceWins) {
  const std::vector<StrataSlice> slices{{0, 0, 10, 0}, {0, 10, 20, 0}, {1, 20, 30, 0}};
  const auto samples = entropies({0.5f, 0.9f, 0.9f});
  EXPECT_EQ(sun_slice(slices, std::nullopt, samples, 10.0), 1u);  // tie: the earlier slice
  // 30 equals the last slice's end, so no slice holds it and the choice falls back to mean
  // entropy.
  EXPECT_EQ(sun_slice(slices, 30, samples, 10.0), 1u);            // entry past every slice
  const auto with_nan = entropies({std::numeric_limits<float>::quiet_NaN(), 0.2f, 0.1f});
  // Slice 0's NaN mean does not win: slice 1's 0.2 beats slice 2's 0.1. With no samples, slice 0
  // is chosen.
  EXPECT_EQ(sun_slice(slices, std::nullopt, with_nan, 10.0), 1u);
  EXPECT_EQ(sun_slice(slices, std::nullopt, {}, 10.0), 0u);
}

TEST(StrataSun, SliceMeanStopsBeforeItsLastWindow) {
  // Slice 0 spans windows 0..2: its mean takes windows 0 and 1 ((0.2 + 0.6) / 2 = 0.4); slice 1
  // sits in window 3 alone (0.45).
  const std::vector<StrataSlice> slices{{0, 0, 30, 0}, {0, 30, 40, 0}};
  EXPECT_EQ(sun_slice(slices, std::nullopt, entropies({0.2f, 0.6f, 0.9f, 0.45f}), 10.0), 1u);
  // Slice 0's mean is (0.2 + 0.8) / 2 = 0.5 > 0.45. Counting window 2 as well would give 0.33, and
  // slice 1 would win instead.
  EXPECT_EQ(sun_slice(slices, std::nullopt, entropies({0.2f, 0.8f, 0.0f, 0.45f}), 10.0), 0u);
}

}  // namespace
}  // namespace morvale::art
