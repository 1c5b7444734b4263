#pragma once
// The pieces of the PE reader, open to tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detail/formats/readers.hpp"

namespace morvale::analysis {

// One section header as kept in memory.
struct PeSection {
  std::string name;
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t characteristics = 0;
  bool operator==(const PeSection&) const = default;
};

// Where the data directories of one image lie.
struct PeHeaderView {
  Bytes bytes;
  std::uint64_t pe_offset = 0;  // e: position of the PE signature
  std::uint16_t size_of_optional_header = 0;
  std::uint32_t rva_and_size_count = 0;  // already capped at 16
  bool is64 = false;
};

// The (RVA, size) pair of data directory index, when the image declares it and it lies inside
// both the optional header and the buffer.
std::optional<std::pair<std::uint32_t, std::uint32_t>> data_directory(const PeHeaderView& view,
                                                                      std::uint32_t index);

// File offset of an RVA: through the first section whose raw bytes hold it, else the RVA itself
// when it lies inside the headers.
std::optional<std::uint64_t> rva_to_offset(const std::vector<PeSection>& sections,
                                           std::uint32_t size_of_headers, std::uint32_t rva);

// Smallest raw offset among sections with both raw offset and raw size non-zero.
std::optional<std::uint32_t> first_raw_offset(const std::vector<PeSection>& sections);

// Imported libraries with their function counts, and the number of named exports; nothing when
// the import or export tables cannot be read.
std::optional<std::pair<std::vector<Library>, std::uint32_t>> pe_imports(
    Bytes bytes, const platform::StopRequest& stop = {});

// The value of the version-resource String whose key is key, cleaned to single-spaced text.
std::optional<std::string> version_string(Bytes resource, std::string_view key);
// The product version when present, else the file version.
std::optional<std::string> version_field(std::optional<std::string> product_version,
                                         Bytes resource);

}  // namespace morvale::analysis