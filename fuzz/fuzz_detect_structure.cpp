// Fuzzes format recognition: the first byte gives the length of a file name taken from the
// following bytes (so extensions are exercised), the rest is the file. Every result must
// normalise into a valid cover of the input.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "detail/formats/detect.hpp"
#include "detail/formats/normalise.hpp"
#include "support/analysis_invariants.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t name_len = std::min<std::size_t>(data[0] % 32, size - 1);
  const std::string_view name(reinterpret_cast<const char*>(data + 1), name_len);
  const std::span<const std::uint8_t> bytes(data + 1 + name_len, size - 1 - name_len);
  if (bytes.empty()) return 0;  // the pipeline never passes an empty buffer

  const morvale::analysis::StructureInfo s = morvale::analysis::detect_structure(bytes, name);
  if (s.kind_label.empty()) {
    std::fprintf(stderr, "empty kind label\n");
    std::abort();
  }
  const auto spans = morvale::analysis::normalise_regions(s.regions, bytes);
  if (const auto err = morvale::testing::check_region_cover(spans, bytes.size()); !err.empty()) {
    std::fprintf(stderr, "invariant failed: %s\n", err.c_str());
    std::abort();
  }
  return 0;
}
