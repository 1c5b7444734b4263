/*
 * Checks an analysis::Analysis against fixed bounds and reports the first broken rule as a short
 * message. check_analysis copies each region's name, offset, size and kind into RegionSpan records
 * so that check_region_cover can test that they tile the input from zero to its size. It then
 * checks, in this order, samples, region statistics, scalar features, head and entry bytes, the
 * import table offset and the list caps. check_regions_inside tests spans against a buffer and is
 * not called by check_analysis.
 */
#pragma once
// The promises every Analysis keeps, whatever the input: shared by the unit tests, the
// malformed-input regression test and the fuzz targets. Returns an empty text when all hold.
#include <algorithm>
#include <string>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::testing {

// Both bounds are inclusive, and a NaN fails both comparisons, so it counts as out of range.
inline bool in_unit_range(double v) { return v >= 0.0 && v <= 1.0; }

inline std::string check_region_cover(const std::vector<analysis::RegionSpan>& spans,
                                      std::uint64_t size) {
  if (spans.empty()) return "no regions";
  if (spans.size() > 56) return "more than 56 regions";
  // at is where the next span must begin, so spans must come sorted by offset with no gap and no
  // overlap: (0,10),(10,5) passes for size 15, while (0,10),(12,3) fails at 10.
  std::uint64_t at = 0;
  for (const auto& s : spans) {
    if (s.offset != at) return "regions leave a gap or overlap at " + std::to_string(at);
    if (s.size == 0) return "empty region at " + std::to_string(at);
    at = s.offset + s.size;
  }
  // The last span must end exactly at size, so a cover that stops short fails even when its spans
  // touch.
  if (at != size) return "regions end at " + std::to_string(at) + ", not at the size";
  return {};
}

// Every region starts inside the buffer it was read from and ends by its end.
inline std::string check_regions_inside(const std::vector<analysis::RegionSpan>& spans,
                                        std::uint64_t size) {
  for (const auto& s : spans) {
    // Comparing s.size with size - s.offset, once offset < size is known, avoids computing offset
    // + size, which could wrap: offset 4 with size 2^64-1 in a 10-byte buffer is rejected.
    if (s.offset >= size || s.size > size - s.offset)
      return "region " + s.name + " outside the buffer";
  }
  return {};
}

inline std::string check_analysis(const analysis::Analysis& a) {
  if (a.size == 0) return "size is 0";
  std::vector<analysis::RegionSpan> spans;
  for (const auto& r : a.regions) spans.push_back({r.name, r.offset, r.size, r.kind});
  if (auto e = check_region_cover(spans, a.size); !e.empty()) return e;
  // At least one and at most 16384 samples; each must name an existing region, and its six float
  // statistics must lie in 0..1.
  if (a.samples.empty() || a.samples.size() > 16384) return "window sample count out of range";
  for (const auto& s : a.samples) {
    if (s.region >= a.regions.size()) return "sample region index out of range";
    for (float v :
         {s.entropy, s.zero_ratio, s.printable_ratio, s.high_ratio, s.mean_byte, s.coherence}) {
      if (!in_unit_range(v)) return "sample statistic outside 0..1";
    }
  }
  for (const auto& r : a.regions) {
    for (float v : {r.entropy, r.zero_ratio, r.printable_ratio, r.high_ratio}) {
      if (!in_unit_range(v)) return "region statistic outside 0..1";
    }
  }
  const double features[] = {a.mean_entropy, a.entropy_spread, a.code_ratio,   a.printable_ratio,
                             a.zero_ratio,   a.high_ratio,     a.repeat_ratio, a.region_score,
                             a.size_score,   a.import_score,   a.string_score};
  for (double f : features) {
    if (!in_unit_range(f)) return "feature outside 0..1";
  }
  // head_bytes holds min(size, 256) bytes: 100 for a 100-byte input, 256 for a 1000-byte one.
  if (a.head_bytes.size() != std::min<std::uint64_t>(a.size, 256)) return "head_bytes length";
  // entry_offset and entry_bytes must be both present or both absent; the comparison fails in
  // either mismatched case.
  if (a.entry_offset.has_value() != !a.entry_bytes.empty())
    return "entry_bytes present without entry_offset";
  if (a.entry_offset) {
    if (*a.entry_offset >= a.size) return "entry_offset beyond the input";
    // Up to 32 entry bytes, fewer near the end: size 40 with entry 20 needs min(32, 20) = 20.
    if (a.entry_bytes.size() != std::min<std::uint64_t>(32, a.size - *a.entry_offset))
      return "entry_bytes length";
  }
  if (a.import_table_offset && *a.import_table_offset >= a.size)
    return "import_table_offset beyond the input";
  // Upper caps on the string and repeat lists; empty lists pass.
  if (a.strings.size() > 480) return "more than 480 strings";
  if (a.repeats.size() > 6000) return "more than 6000 repeats";
  if (a.kind_label.empty()) return "empty kind label";
  return {};
}

}  // namespace morvale::testing
