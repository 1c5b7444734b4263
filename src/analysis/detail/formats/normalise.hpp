#pragma once
// Region normalisation: any reader's span list becomes a sorted, gap-free, non-overlapping
// cover of the input of at most 56 spans.
#include <cstdint>
#include <functional>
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

// A span whose name is looked up only when it is kept: a file that declares a million
// sections costs the few bytes of each, not a copy of each name.
struct SpanRef {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t name = 0;  // the reader's own number for the name
  RegionKind kind = RegionKind::BinaryData;
};

// The bytes of the name numbered id, read as UTF-8 with each invalid sequence standing for
// U+FFFD; they may be written to scratch and returned from there.
using SpanNames = std::function<std::string_view(std::uint32_t id, std::string& scratch)>;

// normalise_regions over spans whose names come from names, each kept name made valid text.
std::vector<RegionSpan> normalise_span_refs(std::vector<SpanRef> spans, const SpanNames& names,
                                            std::span<const std::uint8_t> bytes);

// A reader that finds more spans than this normalises them itself, over the same bytes the
// pipeline normalises (a normalised list is left as it is), so that it never holds them all
// with their names.
inline constexpr std::size_t READER_SPAN_LIMIT = 4096;

// Readers number their spans' names below this, leaving room for the normalisation's own.
inline constexpr std::size_t MAX_SPAN_ID = 0xF0000000;

// Appends a reader's spans to the regions it has pushed so far: as spans with their names while
// they number at most READER_SPAN_LIMIT in all, else the whole list normalised over bytes. The
// reader's name numbers lie below id_limit.
void push_span_refs(std::vector<RegionSpan>& regions, std::vector<SpanRef> refs,
                    std::uint32_t id_limit, const SpanNames& names,
                    std::span<const std::uint8_t> bytes);

}  // namespace morvale::analysis
