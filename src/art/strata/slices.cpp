/*
 * Cuts the file's regions into the Strata slices. strata_slice_count turns the size score into a
 * slice total, and apportion_slices shares that total among the regions by size^0.8 with largest
 * remainders. cut_slices then splits each region's byte range into that many contiguous slices.
 * set_baselines spaces their baselines, leaving a wider gap where the region changes. sun_slice
 * picks the slice holding the entry point, or else the one with the highest mean window entropy.
 */
#include "strata/slices.hpp"

#include <algorithm>

#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

// The fractional part of one region's share, with the region's index.
struct Remainder {
  double r = 0;
  std::size_t index = 0;
};

// Stable insertion sort by remainder, largest first. An element moves ahead only past a
// strictly smaller remainder, so equal remainders and NaN keep index order.
void sort_remainders(std::vector<Remainder>& pairs) {
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const Remainder item = pairs[i];
    std::size_t j = i;
    // A strict comparison: a NaN remainder never moves ahead, and none moves past it.
    while (j > 0 && item.r > pairs[j - 1].r) {
      pairs[j] = pairs[j - 1];
      --j;
    }
    pairs[j] = item;
  }
}

// (size · e) / c without the product overflowing 64 bits: exact for every size.
std::uint64_t split_point(std::uint64_t size, std::uint64_t e, std::uint64_t c) {
  // size 10 in 3 slices: e = 1 gives 3 + 1/3 = 3, e = 2 gives 6, e = 3 gives 9 + 3/3 = 10.
  const std::uint64_t q = size / c;
  const std::uint64_t r = size % c;
  return q * e + (r * e) / c;
}

}  // namespace

std::uint64_t strata_slice_count(double size_score) {
  // A score of 0 gives 60 slices, a score of 1 gives 96.
  return fmath::sat_u64(fmath::round(36.0 * size_score + 60.0));
}

std::vector<std::uint64_t> apportion_slices(std::span<const analysis::Region> regions,
                                            std::uint64_t total) {
  const std::size_t n = regions.size();
  std::vector<double> weights(n);
  double sum = -0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // The power narrows size differences: a region 1024 times larger gets 256 times the weight.
    weights[i] = fmath::pow(static_cast<double>(regions[i].size), 0.8);
    sum += weights[i];
  }
  const double l = static_cast<double>(total);
  std::vector<std::uint64_t> counts(n);
  std::vector<Remainder> pairs(n);
  std::uint64_t given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double share = l * (weights[i] / sum);
    const double whole = fmath::floor(share);
    counts[i] = fmath::sat_u64(whole);
    // The remainder subtracts the saturated count (exact for every count that fits).
    pairs[i] = {share - static_cast<double>(counts[i]), i};
    given += counts[i];
  }
  sort_remainders(pairs);
  // Largest remainders: shares 3.6, 3.3, 3.1 of 10 floor to 3 each, and the one slice left goes to
  // the 3.6 region.
  const std::uint64_t left = total > given ? total - given : 0;
  // At most one extra slice per region.
  const std::uint64_t extra = std::min<std::uint64_t>(left, n);
  for (std::uint64_t k = 0; k < extra; ++k) counts[pairs[k].index] += 1;
  return counts;
}

std::vector<StrataSlice> cut_slices(std::span<const analysis::Region> regions,
                                    std::span<const std::uint64_t> counts) {
  std::vector<StrataSlice> slices;
  std::uint64_t m = 0;
  for (std::uint64_t c : counts) m += c;
  slices.reserve(m);
  // Regions and counts pair by index; the loop stops at the shorter span.
  for (std::size_t i = 0; i < regions.size() && i < counts.size(); ++i) {
    const std::uint64_t c = counts[i];
    const analysis::Region& region = regions[i];
    for (std::uint64_t e = 0; e < c; ++e) {
      // Slice e ends where slice e + 1 starts, so a region's slices tile its bytes exactly; the
      // baseline stays 0 until set_baselines.
      slices.push_back({i, region.offset + split_point(region.size, e, c),
                        region.offset + split_point(region.size, e + 1, c), 0.0});
    }
  }
  return slices;
}

double set_baselines(std::vector<StrataSlice>& slices, double top, double bottom) {
  const std::size_t m = slices.size();
  if (m == 0) return 0.0;
  std::uint64_t changes = 0;
  for (std::size_t k = 1; k < m; ++k) changes += slices[k].region != slices[k - 1].region;
  // Regions A, A, A, B, B give 4 + 0.9 = 4.9 gaps; top 0 and bottom 0.98 give step 0.2 and
  // baselines 0, 0.2, 0.4, 0.78, 0.98, the last on the bottom.
  const double gaps = static_cast<double>(m - 1) + 0.9 * static_cast<double>(changes);
  // A single slice, or none between, still gets one full step.
  const double step = (bottom - top) / fmath::max(gaps, 1.0);
  slices[0].baseline = top;
  double y = top + step;
  for (std::size_t k = 1; k < m; ++k) {
    if (slices[k].region != slices[k - 1].region) y = y + step * 0.9;
    slices[k].baseline = y;
    y = y + step;
  }
  return step;
}

std::size_t sun_slice(std::span<const StrataSlice> slices, std::optional<std::uint64_t> entry,
                      std::span<const analysis::WindowSample> samples, double window_size) {
  if (entry) {
    // The first slice whose half-open byte range holds the entry wins.
    for (std::size_t k = 0; k < slices.size(); ++k) {
      if (slices[k].start <= *entry && *entry < slices[k].end) return k;
    }
  }
  const std::uint64_t n = samples.size();
  // An input always has a sample; a hand-made record without one puts the sun on the first.
  if (n == 0) return 0;
  std::size_t best = 0;
  double best_mean = -1.0;
  for (std::size_t k = 0; k < slices.size(); ++k) {
    const StrataSlice& s = slices[k];
    // Window indices of the slice's first and last bytes, clamped to the last sample. Window size
    // 256 and slice [300, 900) give first 1 and last 3, and the loop below sums windows 1 and 2.
    const std::uint64_t e = s.end == 0 ? 0 : s.end - 1;
    const std::uint64_t first =
        std::min(n - 1, fmath::sat_u64(static_cast<double>(s.start) / window_size));
    const std::uint64_t last =
        std::min(n - 1, fmath::sat_u64(static_cast<double>(e) / window_size));
    // At least one window is averaged, so the division never divides by 0.
    const std::uint64_t stop = std::max(last, first + 1);
    double sum = -0.0;
    for (std::uint64_t i = first; i < stop; ++i) sum += static_cast<double>(samples[i].entropy);
    const double mean = sum / static_cast<double>(stop - first);
    // Strictly greater: of equal means, the earliest slice keeps the sun.
    if (mean > best_mean) {
      best_mean = mean;
      best = k;
    }
  }
  return best;
}

}  // namespace morvale::art
