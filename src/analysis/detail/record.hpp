#pragma once
// The pieces the record is composed from, shared by the pipeline and its tests. Not part of the
// analysis facade (analysis/analysis.hpp).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::analysis {

std::vector<RegionSpan> clone_region_spans(std::span<const RegionSpan> spans);

// The stem of a file name read as a path: the last component without its last extension.
// Nothing when the name has no last component (empty, a root, "..").
std::optional<std::string> file_stem(std::string_view name);
// The names-only text the identity seed is hashed from.
std::string identity_text(std::string_view name, Family family, std::span<const Library> libraries,
                          const std::optional<std::string>& product,
                          const std::optional<std::string>& company);
std::uint64_t identity_seed(std::string_view identity);
std::uint64_t data_seed(const Sha256Digest& digest);

// The offset when it lies inside an input of that size.
std::optional<std::uint64_t> offset_inside(std::optional<std::uint64_t> offset, std::uint64_t size);

// The entry offset, kept only when it lies inside the input, and up to 32 bytes from it.
struct ProgramEntry {
  std::optional<std::uint64_t> offset;
  std::vector<std::uint8_t> bytes;
};
ProgramEntry program_entry(std::span<const std::uint8_t> bytes,
                           std::optional<std::uint64_t> offset);

// The eleven features, computed from the measured parts of a record.
struct FeatureInputs {
  std::span<const WindowSample> samples;
  std::span<const Region> regions;
  std::span<const Library> libraries;
  const ByteHistogram* histogram = nullptr;
  std::uint64_t size = 0;
  std::uint64_t string_count = 0;
  double repeat_ratio = 0;
};
void compute_features(const FeatureInputs& in, Analysis& out);

}  // namespace morvale::analysis