#pragma once
// ZIP central-directory reading and the package labels of ZIP-based formats.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "detail/formats/readers.hpp"

namespace morvale::analysis {

// One central-directory entry as kept in memory.
struct ZipEntry {
  std::string name;          // lossy UTF-8
  std::uint64_t offset = 0;  // local header position in the buffer (self-extractor prefix included)
  std::uint16_t method = 0;  // compression method, 0 = stored
  bool operator==(const ZipEntry&) const = default;
};

// What the end record and the central directory say about a buffer.
struct ZipDirectory {
  std::vector<ZipEntry> entries;  // sorted by offset, ascending; never empty
  std::uint64_t cd_start = 0;     // first byte of the central directory
};

// Most entries read from one central directory.
inline constexpr std::uint64_t MAX_ZIP_ENTRIES = 200'000;

// The central directory of bytes, or nothing when the bytes are not a readable ZIP.
std::optional<ZipDirectory> read_zip_directory(Bytes bytes, const platform::StopRequest& stop = {});

// The region kind an entry name gives; it may depend on nothing but the name's extension.
using EntryKindRule = RegionKind (*)(std::string_view name);

// The ZIP result for a read directory: the package label, an optional "prefix stub", one region
// per entry that owns bytes, and the "central directory". Entry names move into the regions.
StructureInfo zip_structure(ZipDirectory directory, std::string_view extension, Bytes bytes,
                            EntryKindRule kind_of);

// True when some name has the same length as name and equals it with A-Z folded to a-z.
bool has_entry_named(std::span<const std::string_view> names, std::string_view name);

// Human label of a ZIP by what it contains, its extension and its first bytes.
std::string zip_package_label(std::span<const std::string_view> names, std::string_view extension,
                              Bytes bytes);

}  // namespace morvale::analysis