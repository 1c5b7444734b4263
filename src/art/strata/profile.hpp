#pragma once
// The height profile of one Strata ridge: the smoothed byte-value spectrum of a byte range,
// laid out by the byte read as signed (0x80 at the left, 0x00 in the middle).
#include <array>
#include <cstdint>
#include <span>

#include "analysis/types.hpp"

namespace morvale::art {

inline constexpr std::size_t STRATA_PROFILE_LEN = 256;
using StrataProfile = std::array<double, STRATA_PROFILE_LEN>;

StrataProfile strata_profile(const analysis::Analysis& analysis, std::uint64_t start,
                             std::uint64_t end);

// The largest value of a profile, at least 0; NaN values are ignored.
double profile_peak(const StrataProfile& profile);

// The 90th-percentile peak: sorted ascending, the entry at min(m − 1, 9m / 10). 0 when empty.
double peak_p90(std::span<const double> peaks);

// Ridge height per profile unit: the 90th-percentile peak rises (6.5 + 2.5 · spread) steps.
double strata_amplitude(double entropy_spread, std::span<const StrataProfile> profiles,
                        double step);

}  // namespace morvale::art