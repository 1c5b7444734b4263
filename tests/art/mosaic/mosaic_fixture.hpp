#pragma once
// Hand-built analyses for the Mosaic tests: regions and window samples only.
#include <cstdint>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::testing {

inline analysis::WindowSample sample_of(float entropy, float printable = 0.0f, float zero = 0.0f,
                                        float angle = 0.0f, float coherence = 0.0f) {
  analysis::WindowSample s;
  s.entropy = entropy;
  s.printable_ratio = printable;
  s.zero_ratio = zero;
  s.angle = angle;
  s.coherence = coherence;
  return s;
}

inline analysis::Region region_of(std::uint64_t offset, std::uint64_t size,
                                  analysis::RegionKind kind = analysis::RegionKind::Data) {
  analysis::Region r;
  r.name = "r";
  r.offset = offset;
  r.size = size;
  r.kind = kind;
  return r;
}

// One region per size, laid end to end, and the given samples of window_size bytes each.
inline analysis::Analysis tiled_analysis(const std::vector<std::uint64_t>& sizes,
                                         std::vector<analysis::WindowSample> samples,
                                         double window_size,
                                         analysis::RegionKind kind = analysis::RegionKind::Data) {
  analysis::Analysis a;
  std::uint64_t offset = 0;
  for (std::uint64_t size : sizes) {
    a.regions.push_back(region_of(offset, size, kind));
    offset += size;
  }
  a.size = offset;
  a.samples = std::move(samples);
  a.window_size = window_size;
  return a;
}

// n identical samples.
inline std::vector<analysis::WindowSample> uniform_samples(std::size_t n,
                                                           analysis::WindowSample s) {
  return std::vector<analysis::WindowSample>(n, s);
}

}  // namespace morvale::testing
