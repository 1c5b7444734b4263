/*
 * Summarises Mach-O images, single or universal, as a structure description: labels, file regions,
 * entry offset, linked libraries and export count. read_macho_file parses the whole buffer and
 * passes the image to read_macho. read_universal reads the big-endian fat header and lists each
 * slice. It then parses only the largest slice in place and puts that slice's own regions in place
 * of its slice region. read_macho works from a base offset and an extent, so the same code serves
 * both paths and clips every region to the extent. Both entry points turn any std::exception into
 * an empty result, so no partial description is returned.
 */
#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>

#include "detail/exe/macho_parser.hpp"
#include "detail/formats/macho_reader.hpp"
#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

// Section types, compared with the low byte of a section's flags in is_zerofill; push_sections
// skips sections of these types as having no file bytes.
constexpr std::uint32_t ZEROFILL = 1;
constexpr std::uint32_t GB_ZEROFILL = 12;
constexpr std::uint32_t THREAD_LOCAL_ZEROFILL = 18;
constexpr std::uint32_t ANY_INSTRUCTIONS = 0x80000400;  // pure or some instructions
// More architectures than this in a universal header means the magic belongs to something else
// (a Java class file shares it).
constexpr std::uint32_t MAX_FAT_ARCHS = 23;

std::string_view filetype_text(std::uint32_t filetype) {
  switch (filetype) {
    case 1: return "object file";
    case 2: return "executable";
    case 6: return "dynamic library";
    case 7: return "dynamic linker";
    case 8: return "bundle";
    case 11: return "kernel extension";
    default: return "file";
  }
}

// A 16-byte segment or section name as text: lossy UTF-8, trailing NULs removed.
std::string name16(std::string_view raw) {
  // The name "__TEXT" padded to 16 bytes with NULs comes back as "__TEXT".
  std::string name = platform::unicode::sanitise_utf8(raw);
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

// A library's file name: the install name after its last slash, as written. Unlike a path's
// last component, "." and trailing slashes are not skipped (a trailing slash names nothing).
std::string install_name_file(std::string_view path) {
  // "/usr/lib/libz.1.dylib" gives "libz.1.dylib", a path without a slash is kept whole, and "lib/"
  // gives an empty name.
  const auto slash = path.rfind('/');
  return platform::unicode::sanitise_utf8(slash == std::string_view::npos ? path
                                                                          : path.substr(slash + 1));
}

bool is_zerofill(std::uint32_t flags) {
  // The section type is the low byte only; the attribute bits above it are tested separately in
  // section_kind.
  const std::uint32_t type = flags & 0xFFu;
  return type == ZEROFILL || type == GB_ZEROFILL || type == THREAD_LOCAL_ZEROFILL;
}

RegionKind section_kind(std::string_view seg, std::string_view sect, std::uint32_t flags) {
  // The order matters: instruction attributes win over the segment name, so code inside a __DATA
  // segment is Code; string sections outside __DATA are read-only.
  if ((flags & ANY_INSTRUCTIONS) != 0) return RegionKind::Code;
  if (seg.starts_with("__DATA")) return RegionKind::Data;
  if (sect.find("cstring") != std::string_view::npos ||
      sect.find("ustring") != std::string_view::npos) {
    return RegionKind::ReadOnly;
  }
  if (seg == "__DWARF") return RegionKind::Debug;
  return RegionKind::ReadOnly;
}

// Pushes the file-backed sections of a segment; true when any gave a region.
bool push_sections(const std::string& seg, const std::vector<exe::MachoSection>& sections,
                   std::uint64_t base, std::uint64_t extent, StructureInfo& info,
                   const platform::StopRequest& stop) {
  bool gave = false;
  for (const exe::MachoSection& s : sections) {
    check_stop(stop, info.regions.size());
    const std::uint64_t o = s.offset;
    // Offset 0 counts as no file data. With an extent of 0x1000, a section at 0xF00 of size 0x200
    // is clipped to 0x100 bytes at base + 0xF00.
    if (o == 0 || s.size == 0 || is_zerofill(s.flags) || o >= extent) continue;
    const std::string sect = name16(s.name);
    info.regions.push_back(RegionSpan{seg + "," + sect, base + o, std::min(extent - o, s.size),
                                      section_kind(seg, sect, s.flags)});
    gave = true;
  }
  return gave;
}

void push_segments(const exe::MachoImage& image, std::uint64_t base, std::uint64_t extent,
                   StructureInfo& info, const platform::StopRequest& stop) {
  for (const exe::MachoSegment& segment : image.segments) {
    check_stop(stop, info.regions.size());
    const std::string seg = name16(segment.name);
    // A segment whose sections gave regions is not added itself; otherwise the whole segment
    // stands in, unless it has no file bytes, starts past the extent or is __PAGEZERO.
    if (segment.sections && push_sections(seg, *segment.sections, base, extent, info, stop))
      continue;
    if (segment.filesize == 0 || segment.fileoff >= extent || seg == "__PAGEZERO") continue;
    const RegionKind kind = seg == "__LINKEDIT" ? RegionKind::Debug : RegionKind::Data;
    info.regions.push_back(RegionSpan{seg, base + segment.fileoff,
                                      std::min(extent - segment.fileoff, segment.filesize), kind});
  }
}

// The entry address as a buffer offset, through the first segment whose file-backed range holds
// it. An offset that would not fit 64 bits lies in no file and is left absent.
std::optional<std::uint64_t> entry_offset(const exe::MachoImage& image, std::uint64_t base) {
  const std::uint64_t a = image.entry;
  if (a == 0) return std::nullopt;
  for (const exe::MachoSegment& s : image.segments) {
    // vmaddr <= a is tested first so the subtraction cannot wrap; an address past a segment's
    // file-backed length finds no offset there.
    if (s.vmaddr <= a && a - s.vmaddr < s.filesize) {
      const auto in_image = checked_add(a - s.vmaddr, s.fileoff);
      return in_image ? checked_add(*in_image, base) : std::nullopt;
    }
  }
  return std::nullopt;
}

// Counts imports per library name. Each library's name is worked out once, however many
// imports name it, so the cost stays linear in the imports.
std::vector<Library> libraries_from_imports(const exe::MachoImage& image,
                                            const platform::StopRequest& stop) {
  std::vector<Library> out;
  // Imports are read only when the image carries dyld info; otherwise the list stays empty and
  // read_macho falls back to the plain library list.
  const auto imports = image.dyld_info ? exe::macho_imports(image) : std::nullopt;
  if (!imports) return out;
  constexpr std::size_t UNSEEN = ~std::size_t{0};
  // slot_of_library caches each library index's output slot, and slot_of_name joins different
  // indexes whose file names match, so two install paths ending in the same file name share one
  // entry and one count.
  std::vector<std::size_t> slot_of_library(image.libraries.size(), UNSEEN);
  std::unordered_map<std::string, std::size_t> slot_of_name;
  std::size_t step = 0;
  for (const exe::MachoImport& import : *imports) {
    check_stop(stop, step++);
    std::size_t& slot = slot_of_library[import.library_index];
    if (slot == UNSEEN) {
      std::string name = install_name_file(import.library);
      auto it = slot_of_name.find(name);
      if (it == slot_of_name.end()) {
        // Once MAX_LIBRARIES names exist, the first import naming a new one ends the whole count,
        // so later imports of known libraries are not counted either.
        if (slot_of_name.size() == MAX_LIBRARIES) break;
        it = slot_of_name.emplace(std::move(name), out.size()).first;
        out.push_back(Library{it->first, 0});
      }
      slot = it->second;
    }
    ++out[slot].count;
  }
  return out;
}

std::optional<StructureInfo> read_fat(Bytes bytes, const platform::StopRequest& stop) {
  const BoundedReader r(bytes, ByteOrder::Big);
  const std::uint64_t n = bytes.size();
  const auto k = r.u32(4);
  // A count of zero or above MAX_FAT_ARCHS means the file is not read as universal.
  if (!k || *k == 0 || *k > MAX_FAT_ARCHS) return std::nullopt;
  StructureInfo info = new_structure(Family::Universal,
                                     "universal binary (" + std::to_string(*k) + " architectures)");
  info.regions.push_back(new_region_span("fat header", RegionKind::Header, 0,
                                         std::min<std::uint64_t>(n, 8 + 20 * *k)));

  std::string names;
  bool chosen = false;
  std::uint64_t chosen_offset = 0, chosen_size = 0;
  for (std::uint32_t i = 0; i < *k; ++i) {
    const std::uint64_t at = 8 + 20 * std::uint64_t{i};
    // An entry not wholly inside the buffer rejects the whole file, even after earlier slices were
    // listed.
    if (!r.contains(at, 16)) return std::nullopt;
    const std::uint32_t cputype = *r.u32(at);
    const std::uint64_t offset = *r.u32(at + 8), size = *r.u32(at + 12);
    // Slices starting past the end are left out of the names and regions; the others are clipped
    // to the buffer.
    if (offset >= n) continue;
    const std::string_view name = macho_arch(cputype);
    if (!names.empty()) names += " + ";
    names += name;
    const std::uint64_t s = std::min(n - offset, size);
    info.regions.push_back(
        new_region_span(std::string(name) + " slice", RegionKind::Code, offset, s));
    // The largest clipped slice is chosen, and the first keeps its place on equal sizes.
    if (!chosen || s > chosen_size) {
      chosen = true;
      chosen_offset = offset;
      chosen_size = s;
    }
  }
  info.arch_label = names;
  if (!chosen) return info;

  // Only the chosen slice is parsed, in place; a slice that does not parse leaves the
  // universal description as it is.
  const auto image = exe::parse_macho(bytes, chosen_offset, chosen_size, stop);
  if (!image) return info;
  StructureInfo m = new_structure(Family::MachO, "");
  read_macho(m, *image, chosen_offset, chosen_size, stop);
  info.entry_offset = m.entry_offset;
  info.libraries = std::move(m.libraries);
  info.export_count = m.export_count;
  // The slice's regions take the place of its single slice region only when there are at least
  // two, the header and one more.
  if (m.regions.size() >= 2) {
    std::erase_if(info.regions,
                  [&](const RegionSpan& span) { return span.offset == chosen_offset; });
    info.regions.insert(info.regions.end(), std::make_move_iterator(m.regions.begin()),
                        std::make_move_iterator(m.regions.end()));
  }
  return info;
}

}  // namespace

std::string_view macho_arch(std::uint32_t cputype) {
  switch (cputype) {
    case exe::CPU_X_86: return "x86";
    case exe::kCpuX86_64: return "x86-64";
    case exe::CPU_ARM: return "ARM";
    case exe::CPU_ARM_64: return "ARM64";
    case exe::kCpuArm64_32: return "ARM64_32";
    case exe::CPU_POWER_PC: return "PowerPC";
    case exe::CPU_POWER_PC_64: return "PowerPC 64";
    default: return "unknown CPU";
  }
}

void read_macho(StructureInfo& info, const exe::MachoImage& image, std::uint64_t base,
                std::uint64_t extent, const platform::StopRequest& stop) {
  info.arch_label = std::string(macho_arch(image.cputype));
  info.kind_label = std::string(image.is64 ? "Mach-O 64-bit " : "Mach-O 32-bit ") +
                    std::string(filetype_text(image.filetype));
  // The fixed header (32 bytes for 64-bit, 28 for 32-bit) plus the load commands: a 64-bit image
  // with sizeofcmds 1000 gives 1032, clipped to the extent.
  const std::uint64_t header = (image.is64 ? 32 : 28) + std::uint64_t{image.sizeofcmds};
  info.regions.push_back(
      new_region_span("Mach-O header", RegionKind::Header, base, std::min(extent, header)));
  push_segments(image, base, extent, info, stop);
  info.entry_offset = image.segments.empty() ? std::nullopt : entry_offset(image, base);
  info.libraries = libraries_from_imports(image, stop);
  // When imports name no library, the linked list is used instead, with counts of 0.
  if (info.libraries.empty()) info.libraries = macho_libraries(image.libraries);
  const auto exports = image.dyld_info ? exe::macho_export_count(image) : std::nullopt;
  info.export_count = exports ? static_cast<std::uint32_t>(*exports) : 0;
}

std::vector<Library> macho_libraries(std::span<const std::string_view> paths) {
  std::vector<Library> out;
  for (const std::string_view path : paths) {
    // At most MAX_LIBRARIES are kept; "self" entries are skipped without counting.
    if (out.size() == MAX_LIBRARIES) break;
    if (path != "self") out.push_back(Library{install_name_file(path), 0});
  }
  return out;
}

std::optional<StructureInfo> read_macho_file(Bytes bytes, const platform::StopRequest& stop) {
  // One contained attempt: whatever goes wrong, nothing partial survives and the chain goes on.
  try {
    // The image is parsed from offset 0 over the whole buffer, so base and extent match the
    // buffer.
    const auto image = exe::parse_macho(bytes, 0, bytes.size(), stop);
    if (!image) return std::nullopt;
    StructureInfo info = new_structure(Family::MachO, "");
    read_macho(info, *image, 0, bytes.size(), stop);
    return info;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<StructureInfo> read_universal(Bytes bytes, const platform::StopRequest& stop) {
  try {
    return read_fat(bytes, stop);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace morvale::analysis
