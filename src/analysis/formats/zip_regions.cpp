// The ZIP result: the package label, and one region per entry between the self-extractor
// stub (if any) and the central directory.
#include "analysis/formats/zip.hpp"

#include <algorithm>
#include <utility>

#include "analysis/formats/structure.hpp"
#include "analysis/formats/zip_reader.hpp"

namespace morvale {

namespace {

RegionKind entry_kind(const ZipEntry& entry, EntryKindRule kind_of) {
  const RegionKind kind = kind_of(entry.name);
  // Packed bytes of an otherwise plain data file look nothing like the data itself.
  if (kind == RegionKind::Data && entry.method != 0) return RegionKind::Compressed;
  return kind;
}

// Entry regions take their names from the directory, which is used up.
void push_entry_regions(std::vector<RegionSpan>& regions, ZipDirectory& dir, EntryKindRule kind_of) {
  auto& entries = dir.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ZipEntry& entry = entries[i];
    const std::uint64_t end =
        i + 1 < entries.size() ? std::min(dir.cd_start, entries[i + 1].offset) : dir.cd_start;
    // Entries recorded at or past the central directory, or sharing an offset, own no bytes.
    if (entry.offset >= end) continue;
    const RegionKind kind = entry_kind(entry, kind_of);
    std::string name = entry.name.empty() ? std::string("entry") : std::move(entry.name);
    regions.push_back(RegionSpan{std::move(name), entry.offset, end - entry.offset, kind});
  }
}

std::string package_label(const ZipDirectory& dir, std::string_view extension, Bytes bytes) {
  std::vector<std::string_view> names;
  names.reserve(dir.entries.size());
  for (const ZipEntry& entry : dir.entries) names.push_back(entry.name);
  return zip_package_label(names, extension, bytes);
}

}  // namespace

StructureInfo zip_structure(ZipDirectory directory, std::string_view extension, Bytes bytes, EntryKindRule kind_of) {
  const std::uint64_t cd_start = std::min<std::uint64_t>(directory.cd_start, bytes.size());
  directory.cd_start = cd_start;
  StructureInfo info = new_structure(Family::Zip, package_label(directory, extension, bytes));
  info.regions.reserve(directory.entries.size() + 2);
  const std::uint64_t first =
      directory.entries.empty() ? cd_start : std::min(cd_start, directory.entries.front().offset);
  if (first > 0) {
    const bool executable_stub = zipio::BoundedReader(bytes).matches(0, "MZ");
    info.regions.push_back(
        new_region_span("prefix stub", executable_stub ? RegionKind::Code : RegionKind::Header, 0, first));
  }
  push_entry_regions(info.regions, directory, kind_of);
  // The directory region also takes the end record and any archive comment.
  info.regions.push_back(
      new_region_span("central directory", RegionKind::Header, cd_start, bytes.size() - cd_start));
  return info;
}

}  // namespace morvale
