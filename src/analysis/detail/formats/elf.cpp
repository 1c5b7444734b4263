#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "detail/exe/elf_parser.hpp"
#include "detail/formats/elf_reader.hpp"
#include "detail/formats/normalise.hpp"
#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

constexpr std::uint64_t SHF_WRITE = 1;
constexpr std::uint64_t SHF_ALLOC = 2;
constexpr std::uint64_t SHF_EXECINSTR = 4;
constexpr std::uint32_t PF_X = 1;
constexpr std::uint32_t PF_W = 2;
constexpr std::uint8_t STT_FUNC = 2;

std::string_view elf_arch(std::uint16_t machine) {
  switch (machine) {
    case 3: return "x86";
    case 8: return "MIPS";
    case 20: return "PowerPC";
    case 21: return "PowerPC 64";
    case 22: return "s390";
    case 40: return "ARM";
    case 62: return "x86-64";
    case 183: return "ARM64";
    case 243: return "RISC-V";
    case 258: return "LoongArch";
    default: return "unknown CPU";
  }
}

std::string_view elf_type_text(std::uint16_t type, bool has_interpreter) {
  switch (type) {
    case 1: return "object file";
    case 2: return "executable";
    case 3: return has_interpreter ? "PIE executable" : "shared library";
    case 4: return "core dump";
    default: return "file";
  }
}

RegionKind section_kind(std::string_view name, std::uint64_t flags) {
  if ((flags & SHF_EXECINSTR) != 0) return RegionKind::Code;
  if (name.starts_with(".debug") || name == ".symtab" || name == ".strtab" ||
      name.starts_with(".zdebug")) {
    return RegionKind::Debug;
  }
  if (name.starts_with(".rel")) return RegionKind::Relocations;
  if ((flags & SHF_WRITE) != 0) return RegionKind::Data;
  if ((flags & SHF_ALLOC) != 0) return RegionKind::ReadOnly;
  return RegionKind::Debug;
}

RegionKind segment_kind(std::uint32_t flags) {
  if ((flags & PF_X) != 0) return RegionKind::Code;
  if ((flags & PF_W) != 0) return RegionKind::Data;
  return RegionKind::ReadOnly;
}

// The raw name bytes of a section; what the name tests read of them is the same as of the
// text they give (the tests look for ASCII only).
std::string_view raw_section_name(const exe::ElfSection& s) {
  const std::string_view raw = s.name.value_or(std::string_view());
  return raw.empty() ? std::string_view("section") : raw;
}

// One span per file-backed section; whether there was any. A file that declares more sections
// than a program has gets its spans normalised here, each name looked up only when its span is
// kept.
bool push_sections(const exe::ElfImage& image, Bytes bytes, StructureInfo& info,
                   const platform::StopRequest& stop) {
  const std::uint64_t n = bytes.size();
  std::vector<SpanRef> refs;
  refs.reserve(image.sections.size());
  const std::size_t count = std::min<std::size_t>(image.sections.size(), MAX_SPAN_ID);
  for (std::size_t i = 0; i < count; ++i) {
    check_stop(stop, i);
    const exe::ElfSection& s = image.sections[i];
    if (s.type == exe::SHT_NOBITS || s.size == 0 || s.offset == 0 || s.offset >= n) continue;
    const std::uint64_t size = std::min(n - s.offset, s.size);
    const RegionKind kind = section_kind(raw_section_name(s), s.flags);
    refs.push_back(SpanRef{s.offset, size, static_cast<std::uint32_t>(i), kind});
  }
  if (refs.empty()) return false;
  const SpanNames names = [&](std::uint32_t id, std::string&) {
    return raw_section_name(image.sections[id]);
  };
  push_span_refs(info.regions, std::move(refs), static_cast<std::uint32_t>(count), names, bytes);
  return true;
}

void push_load_segments(const exe::ElfImage& image, std::uint64_t n, StructureInfo& info) {
  for (const exe::ElfSegment& p : image.segments) {
    if (p.type != exe::PT_LOAD || p.filesz == 0 || p.offset >= n) continue;
    info.regions.push_back(new_region_span("LOAD segment", segment_kind(p.flags), p.offset,
                                           std::min(n - p.offset, p.filesz)));
  }
}

// The file offset of the entry point, from the first loadable segment whose file-backed range
// holds it. An offset that would not fit 64 bits lies in no file and is left absent.
std::optional<std::uint64_t> entry_file_offset(const exe::ElfImage& image) {
  const std::uint64_t entry = image.header.entry;
  if (entry == 0) return std::nullopt;
  for (const exe::ElfSegment& p : image.segments) {
    if (p.type == exe::PT_LOAD && p.vaddr <= entry && entry - p.vaddr < p.filesz) {
      return checked_add(p.offset, entry - p.vaddr);
    }
  }
  return std::nullopt;
}

struct SymbolCounts {
  std::uint32_t undefined = 0;
  std::uint32_t exported = 0;
};

// Two walks over the table, as the counts are defined; either fails when an entry is cut off.
std::optional<SymbolCounts> count_symbols(const exe::ElfImage& image,
                                          const platform::StopRequest& stop) {
  const exe::ElfDynsym& table = image.dynsym;
  const bool is64 = image.header.is64;
  SymbolCounts counts;
  std::uint64_t position = 0;
  for (std::uint64_t i = 0; i < table.count; ++i) {
    check_stop(stop, i);
    const auto sym = next_dynsym(table.table, position, is64, image.header.order);
    if (!sym) return std::nullopt;
    if (sym->name != 0 && sym->shndx == 0) ++counts.undefined;
  }
  position = 0;
  for (std::uint64_t i = 0; i < table.count; ++i) {
    check_stop(stop, i);
    const auto sym = next_dynsym(table.table, position, is64, image.header.order);
    if (!sym) return std::nullopt;
    if (sym->name != 0 && sym->shndx != 0 && (sym->info & 0x0Fu) == STT_FUNC) ++counts.exported;
  }
  return counts;
}

std::optional<StructureInfo> summarise_elf(const exe::ElfImage& image, Bytes bytes,
                                           const platform::StopRequest& stop) {
  const std::uint64_t n = bytes.size();
  std::string label = image.header.is64 ? "ELF 64-bit " : "ELF 32-bit ";
  label += elf_type_text(image.header.type, image.has_interpreter);
  StructureInfo info = new_structure(Family::Elf, label);
  info.arch_label = std::string(elf_arch(image.header.machine));
  const std::uint64_t header_size = std::max<std::uint64_t>(52, image.header.ehsize);
  info.regions.push_back(
      new_region_span("ELF header", RegionKind::Header, 0, std::min(n, header_size)));
  if (!push_sections(image, bytes, info, stop)) push_load_segments(image, n, info);
  info.entry_offset = entry_file_offset(image);

  const auto counts = count_symbols(image, stop);
  if (!counts) return std::nullopt;
  info.export_count = counts->exported;
  info.libraries = elf_libraries(image.needed, counts->undefined);
  return info;
}

}  // namespace

std::optional<DynSym> next_dynsym(std::span<const std::uint8_t> table, std::uint64_t& position,
                                  bool is64, ByteOrder order) {
  const BoundedReader r(table, order);
  const std::uint64_t size = is64 ? 24 : 16;
  if (!r.contains(position, size)) return std::nullopt;
  // Elf64_Sym puts st_info and st_shndx right after st_name; Elf32_Sym puts them last.
  const std::uint64_t info_at = is64 ? 4 : 12, shndx_at = is64 ? 6 : 14;
  DynSym sym{*r.u32(position), *r.u8(position + info_at), *r.u16(position + shndx_at)};
  position += size;
  return sym;
}

std::vector<Library> elf_libraries(std::span<const std::string_view> needed,
                                   std::uint32_t undefined) {
  std::vector<Library> out;
  if (needed.empty()) return out;
  const auto names = static_cast<std::uint32_t>(needed.size());
  const std::uint32_t count =
      std::max<std::uint32_t>(1, undefined / std::max<std::uint32_t>(1, names));
  // Grouped by name, first by the raw bytes (cheap) and then by the text they give, so that a
  // file naming one string a million times holds one library. Counts wrap as their sum does.
  std::unordered_map<std::string_view, std::size_t> by_bytes;
  std::unordered_map<std::string, std::size_t> by_text;
  std::string_view last;
  std::size_t last_index = 0;
  for (const std::string_view raw : needed) {
    // Consecutive entries usually name the same bytes: skip the lookup for them.
    if (out.empty() || raw.data() != last.data() || raw.size() != last.size()) {
      auto at = by_bytes.find(raw);
      if (at == by_bytes.end()) {
        if (by_bytes.size() == MAX_LIBRARIES) break;
        const auto [text, added] =
            by_text.try_emplace(platform::unicode::sanitise_utf8(raw), out.size());
        if (added) out.push_back(Library{text->first, 0});
        at = by_bytes.emplace(raw, text->second).first;
      }
      last = raw;
      last_index = at->second;
    }
    out[last_index].count += count;
  }
  return out;
}

std::optional<StructureInfo> read_elf(Bytes bytes, const platform::StopRequest& stop) {
  // One contained attempt: whatever goes wrong, nothing partial survives and the chain goes on.
  try {
    const auto image = exe::parse_elf(bytes, stop);
    if (!image) return std::nullopt;
    return summarise_elf(*image, bytes, stop);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace morvale::analysis