// The ZIP result: the package label, and one region per entry between the self-extractor
// stub (if any) and the central directory.
#include "detail/formats/zip.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "detail/reader/bounded_reader.hpp"
#include "detail/formats/structure.hpp"

namespace morvale::analysis {

namespace {

// What a name's extension depends on: the text after its last '.', and whether that dot opens
// its path component (a dot-file such as .profile has no extension). Names with equal keys have
// equal extensions.
struct ExtensionKey {
  std::string_view suffix;
  bool dot_file = false;
  bool has_dot = false;
  bool operator==(const ExtensionKey&) const = default;
};

ExtensionKey extension_key(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const bool dot_file = dot == 0 || name[dot - 1] == '/' || name[dot - 1] == '\\';
  return {name.substr(dot + 1), dot_file, true};
}

// Remembers the kinds of the last few extensions: ZIPs hold long runs of a handful of them,
// and the extension table is the costliest step per entry.
class EntryKindCache {
 public:
  explicit EntryKindCache(EntryKindRule rule) : rule_(rule) {}

  RegionKind kind_of(std::string_view name) {
    const ExtensionKey key = extension_key(name);
    for (const Slot& slot : slots_) {
      if (slot.used && slot.key() == key) return slot.kind;
    }
    const RegionKind kind = rule_(name);
    // Short suffixes only, so that the copy stays inside the string and allocates nothing.
    if (key.suffix.size() <= MAX_SUFFIX) {
      Slot& slot = slots_[next_];
      next_ = (next_ + 1) % slots_.size();
      slot.suffix.assign(key.suffix);
      slot.dot_file = key.dot_file;
      slot.has_dot = key.has_dot;
      slot.kind = kind;
      slot.used = true;
    }
    return kind;
  }

 private:
  static constexpr std::size_t MAX_SUFFIX = 15;
  struct Slot {
    std::string suffix;
    bool dot_file = false;
    bool has_dot = false;
    bool used = false;
    RegionKind kind = RegionKind::Data;
    ExtensionKey key() const { return {suffix, dot_file, has_dot}; }
  };
  EntryKindRule rule_;
  std::array<Slot, 16> slots_{};
  std::size_t next_ = 0;
};

RegionKind entry_kind(const ZipEntry& entry, EntryKindCache& kinds) {
  const RegionKind kind = kinds.kind_of(entry.name);
  // Packed bytes of an otherwise plain data file look nothing like the data itself.
  if (kind == RegionKind::Data && entry.method != 0) return RegionKind::Compressed;
  return kind;
}

// Entry regions take their names from the directory, which is used up.
void push_entry_regions(std::vector<RegionSpan>& regions, ZipDirectory& dir,
                        EntryKindRule kind_of) {
  EntryKindCache kinds(kind_of);
  auto& entries = dir.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ZipEntry& entry = entries[i];
    const std::uint64_t end =
        i + 1 < entries.size() ? std::min(dir.cd_start, entries[i + 1].offset) : dir.cd_start;
    // Entries recorded at or past the central directory, or sharing an offset, own no bytes.
    if (entry.offset >= end) continue;
    const RegionKind kind = entry_kind(entry, kinds);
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

StructureInfo zip_structure(ZipDirectory directory, std::string_view extension, Bytes bytes,
                            EntryKindRule kind_of) {
  const std::uint64_t cd_start = std::min<std::uint64_t>(directory.cd_start, bytes.size());
  directory.cd_start = cd_start;
  StructureInfo info = new_structure(Family::Zip, package_label(directory, extension, bytes));
  info.regions.reserve(directory.entries.size() + 2);
  const std::uint64_t first =
      directory.entries.empty() ? cd_start : std::min(cd_start, directory.entries.front().offset);
  if (first > 0) {
    const bool executable_stub = BoundedReader(bytes).matches(0, "MZ");
    info.regions.push_back(new_region_span(
        "prefix stub", executable_stub ? RegionKind::Code : RegionKind::Header, 0, first));
  }
  push_entry_regions(info.regions, directory, kind_of);
  // The directory region also takes the end record and any archive comment.
  info.regions.push_back(
      new_region_span("central directory", RegionKind::Header, cd_start, bytes.size() - cd_start));
  return info;
}

}  // namespace morvale::analysis