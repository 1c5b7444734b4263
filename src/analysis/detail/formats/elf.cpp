#include <algorithm>
#include <exception>
#include <string_view>

#include "detail/exe/elf_parser.hpp"
#include "detail/formats/elf_reader.hpp"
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

void push_sections(const exe::ElfImage& image, std::uint64_t n, StructureInfo& info) {
  for (const exe::ElfSection& s : image.sections) {
    if (s.type == exe::SHT_NOBITS || s.size == 0 || s.offset == 0 || s.offset >= n) continue;
    const std::uint64_t size = std::min(n - s.offset, s.size);
    std::string name = s.name ? platform::unicode::sanitise_utf8(*s.name) : std::string();
    if (name.empty()) name = "section";
    const RegionKind kind = section_kind(name, s.flags);
    info.regions.push_back(RegionSpan{std::move(name), s.offset, size, kind});
  }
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
std::optional<SymbolCounts> count_symbols(const exe::ElfImage& image) {
  const exe::ElfDynsym& table = image.dynsym;
  const bool is64 = image.header.is64;
  SymbolCounts counts;
  std::uint64_t position = 0;
  for (std::uint64_t i = 0; i < table.count; ++i) {
    const auto sym = next_dynsym(table.table, position, is64, image.header.order);
    if (!sym) return std::nullopt;
    if (sym->name != 0 && sym->shndx == 0) ++counts.undefined;
  }
  position = 0;
  for (std::uint64_t i = 0; i < table.count; ++i) {
    const auto sym = next_dynsym(table.table, position, is64, image.header.order);
    if (!sym) return std::nullopt;
    if (sym->name != 0 && sym->shndx != 0 && (sym->info & 0x0Fu) == STT_FUNC) ++counts.exported;
  }
  return counts;
}

std::optional<StructureInfo> summarise_elf(const exe::ElfImage& image, std::uint64_t n) {
  std::string label = image.header.is64 ? "ELF 64-bit " : "ELF 32-bit ";
  label += elf_type_text(image.header.type, image.has_interpreter);
  StructureInfo info = new_structure(Family::Elf, label);
  info.arch_label = std::string(elf_arch(image.header.machine));
  const std::uint64_t header_size = std::max<std::uint64_t>(52, image.header.ehsize);
  info.regions.push_back(
      new_region_span("ELF header", RegionKind::Header, 0, std::min(n, header_size)));
  push_sections(image, n, info);
  if (info.regions.size() < 2) push_load_segments(image, n, info);
  info.entry_offset = entry_file_offset(image);

  const auto counts = count_symbols(image);
  if (!counts) return std::nullopt;
  info.export_count = counts->exported;
  std::vector<std::string> needed;
  needed.reserve(image.needed.size());
  for (const std::string_view name : image.needed)
    needed.push_back(platform::unicode::sanitise_utf8(name));
  info.libraries = elf_libraries(needed, counts->undefined);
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

std::vector<Library> elf_libraries(const std::vector<std::string>& needed,
                                   std::uint32_t undefined) {
  std::vector<Library> out;
  if (needed.empty()) return out;
  const auto names = static_cast<std::uint32_t>(needed.size());
  const std::uint32_t count =
      std::max<std::uint32_t>(1, undefined / std::max<std::uint32_t>(1, names));
  out.reserve(needed.size());
  for (const std::string& name : needed) out.push_back(Library{name, count});
  return out;
}

std::optional<StructureInfo> read_elf(Bytes bytes) {
  // One contained attempt: whatever goes wrong, nothing partial survives and the chain goes on.
  try {
    const auto image = exe::parse_elf(bytes);
    if (!image) return std::nullopt;
    return summarise_elf(*image, bytes.size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace morvale::analysis