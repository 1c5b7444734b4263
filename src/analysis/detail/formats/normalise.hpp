#pragma once
// Region normalisation: any reader's span list becomes a sorted, gap-free, non-overlapping
// cover of the input of at most 56 spans.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::analysis {

inline constexpr std::size_t MAX_REGIONS = 56;

std::vector<RegionSpan> normalise_regions(std::vector<RegionSpan> spans,
                                          std::span<const std::uint8_t> bytes);

// Name of the span made by merging a span named first with the span named second after it.
std::string merge_region_names(std::string_view first, std::string_view second);

}  // namespace morvale::analysis