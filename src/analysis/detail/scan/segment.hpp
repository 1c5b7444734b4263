#pragma once
// Fallback segmentation: cuts an input without declared structure into at most 20 regions of
// similar byte character, using the window samples alone.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::analysis {

inline constexpr std::size_t MAX_SEGMENTS = 20;

// (1.4 × entropy, zero share, printable share, high share), averaged over a neighbourhood.
using FeatureVector = std::array<double, 4>;

struct Segment {
  std::uint64_t first = 0;  // first window
  std::uint64_t end = 0;    // one past the last window
  FeatureVector mean{};
};

FeatureVector smoothed_features(std::uint64_t index, std::uint64_t radius,
                                std::span<const WindowSample> samples);
RegionSpan classify_segment(const Segment& segment, std::size_t index,
                            std::span<const WindowSample> samples, double window_size,
                            std::uint64_t length);
std::vector<RegionSpan> segment_regions(std::span<const std::uint8_t> bytes,
                                        std::span<const WindowSample> samples, double window_size);

}  // namespace morvale::analysis