/*
 * Parses a buffer as ELF into an ElfImage in a fixed order. The identification bytes pick the
 * class and byte order, and the header gives the table positions. Section headers are read before
 * program headers and names, because header 0 carries the extended counts both of them may need.
 * The program interpreter is then checked and the dynamic parts are filled last. Any field that
 * falls outside the buffer makes its reader return nothing, and that failure makes the whole parse
 * return nothing.
 */
#include "detail/exe/elf_parser.hpp"

#include "detail/reader/byte_cursor.hpp"
#include "detail/exe/elf_dynamic.hpp"
#include "detail/reader/utf8_check.hpp"
#include "detail/reader/stop_check.hpp"

namespace morvale::analysis::exe {

namespace {

// When e_shstrndx holds this value, the real index of the name table is in header 0's link field.
constexpr std::uint16_t SHN_XINDEX = 0xFFFF;
// When e_phnum holds this value, the real program-header count is in header 0's info field.
constexpr std::uint16_t PN_XNUM = 0xFFFF;

// Where the header fields of each class lie.
struct HeaderLayout {
  std::uint64_t size, entry, phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
  std::uint64_t section_size, segment_size;
};
// Fields in order: header size, the offsets of entry through shstrndx, then the section-header and
// program-header entry sizes. For example, the 64-bit header is 64 bytes with 64-byte section
// headers and 56-byte program headers.
constexpr HeaderLayout LAYOUT_32{52, 24, 28, 32, 40, 42, 44, 46, 48, 50, 40, 32};
constexpr HeaderLayout LAYOUT_64{64, 24, 32, 40, 52, 54, 56, 58, 60, 62, 64, 56};

struct RawHeader {
  ElfHeader header;
  std::uint64_t phoff = 0, shoff = 0;
  std::uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0, shstrndx = 0;
};

// A section header before its name is looked up.
struct RawSection {
  ElfSection section;
  std::uint32_t name_offset = 0;
  std::uint32_t link = 0;
  std::uint32_t info = 0;
};

std::optional<RawHeader> read_header(const BoundedReader& r, const HeaderLayout& l, bool is64) {
  RawHeader h;
  h.header.is64 = is64;
  h.header.order = r.order();
  // Type and machine lie at offsets 16 and 18 in both classes, so they skip the layout.
  const auto type = r.u16(16), machine = r.u16(18);
  const auto entry = r.word(l.entry, is64);
  const auto phoff = r.word(l.phoff, is64), shoff = r.word(l.shoff, is64);
  const auto ehsize = r.u16(l.ehsize), phentsize = r.u16(l.phentsize), phnum = r.u16(l.phnum);
  const auto shentsize = r.u16(l.shentsize), shnum = r.u16(l.shnum), shstrndx = r.u16(l.shstrndx);
  // One unreadable field rejects the whole header; parse_elf has already checked that the full
  // header fits.
  if (!type || !machine || !entry || !phoff || !shoff || !ehsize || !phentsize || !phnum ||
      !shentsize || !shnum || !shstrndx) {
    return std::nullopt;
  }
  h.header.type = *type;
  h.header.machine = *machine;
  h.header.entry = *entry;
  h.header.ehsize = *ehsize;
  h.phoff = *phoff;
  h.shoff = *shoff;
  h.phentsize = *phentsize;
  h.phnum = *phnum;
  h.shentsize = *shentsize;
  h.shnum = *shnum;
  h.shstrndx = *shstrndx;
  return h;
}

std::optional<RawSection> read_section(const BoundedReader& r, std::uint64_t at, bool is64) {
  // Field offsets of Elf32_Shdr and Elf64_Shdr.
  const std::uint64_t flags_at = 8, offset_at = is64 ? 24 : 16, size_at = is64 ? 32 : 20;
  const std::uint64_t link_at = is64 ? 40 : 24, info_at = is64 ? 44 : 28,
                      entsize_at = is64 ? 56 : 36;
  const auto name = r.u32(at), type = r.u32(at + 4);
  const auto flags = r.word(at + flags_at, is64);
  const auto offset = r.word(at + offset_at, is64), size = r.word(at + size_at, is64);
  const auto link = r.u32(at + link_at), info = r.u32(at + info_at);
  const auto entsize = r.word(at + entsize_at, is64);
  if (!name || !type || !flags || !offset || !size || !link || !info || !entsize)
    return std::nullopt;
  RawSection s;
  s.name_offset = *name;
  s.section.type = *type;
  s.section.flags = *flags;
  s.section.offset = *offset;
  s.section.size = *size;
  s.section.entsize = *entsize;
  s.link = *link;
  s.info = *info;
  return s;
}

std::optional<ElfSegment> read_segment(const BoundedReader& r, std::uint64_t at, bool is64) {
  // Field offsets of Elf32_Phdr and Elf64_Phdr.
  const std::uint64_t flags_at = is64 ? 4 : 24, offset_at = is64 ? 8 : 4, vaddr_at = is64 ? 16 : 8;
  const std::uint64_t filesz_at = is64 ? 32 : 16;
  const auto type = r.u32(at), flags = r.u32(at + flags_at);
  const auto offset = r.word(at + offset_at, is64);
  const auto vaddr = r.word(at + vaddr_at, is64), filesz = r.word(at + filesz_at, is64);
  if (!type || !flags || !offset || !vaddr || !filesz) return std::nullopt;
  return ElfSegment{*type, *flags, *offset, *vaddr, *filesz};
}

// The section headers, their name offsets apart so that naming them needs no second list.
struct SectionTable {
  std::vector<ElfSection> sections;
  std::vector<std::uint32_t> name_offsets;
  std::uint32_t first_link = 0;  // of header 0: the name table's number past 0xFF00
  std::uint32_t first_info = 0;  // of header 0: the program-header count past 0xFFFF
};

// The number of section headers, with the extended numbering that keeps the count in the
// first header when it does not fit the 16-bit field.
std::optional<SectionTable> read_sections(const BoundedReader& r, const RawHeader& h,
                                          const HeaderLayout& l,
                                          const platform::StopRequest& stop) {
  SectionTable out;
  // An offset of 0 means there is no section table: an empty table, not an error.
  if (h.shoff == 0) return out;
  if (h.shentsize != l.section_size) {
    // A mismatched entry size is accepted only when the header count is 0, and it then yields no
    // sections without reading header 0.
    if (h.shnum == 0) return out;
    return std::nullopt;
  }
  std::uint64_t count = h.shnum;
  // A count of 0 with a non-zero offset means the real count is in header 0's size field; with
  // 70000 sections, for example, shnum is 0 and that size is 70000.
  if (count == 0) {
    const auto first = read_section(r, h.shoff, h.header.is64);
    if (!first) return std::nullopt;
    count = first->section.size;
  }
  // The product is checked for overflow and the whole table must lie in the buffer before anything
  // is reserved. Memory use is therefore bounded by the file size, not by a declared count.
  const auto bytes = checked_mul(count, l.section_size);
  if (!bytes || !r.contains(h.shoff, *bytes)) return std::nullopt;
  out.sections.reserve(static_cast<std::size_t>(count));
  out.name_offsets.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    check_stop(stop, i);
    // This offset cannot overflow, since count times entry size was already checked.
    const auto s = read_section(r, h.shoff + i * l.section_size, h.header.is64);
    if (!s) return std::nullopt;
    if (i == 0) {
      out.first_link = s->link;
      out.first_info = s->info;
    }
    out.sections.push_back(s->section);
    out.name_offsets.push_back(s->name_offset);
  }
  return out;
}

std::optional<std::vector<ElfSegment>> read_segments(const BoundedReader& r, const RawHeader& h,
                                                     const HeaderLayout& l,
                                                     const SectionTable& sections,
                                                     const platform::StopRequest& stop) {
  std::vector<ElfSegment> out;
  std::uint64_t count = h.phnum;
  // The escape is resolved only when a section table exists; otherwise 0xFFFF is taken as the
  // count itself.
  if (count == PN_XNUM && !sections.sections.empty()) count = sections.first_info;
  // The entry size is checked only when headers will actually be read, so a wrong size with no
  // headers is no error.
  if (h.phoff == 0 || count == 0) return out;
  if (h.phentsize != l.segment_size) return std::nullopt;
  const auto bytes = checked_mul(count, l.segment_size);
  if (!bytes || !r.contains(h.phoff, *bytes)) return std::nullopt;
  out.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    check_stop(stop, i);
    const auto s = read_segment(r, h.phoff + i * l.segment_size, h.header.is64);
    if (!s) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

// Looks up every section's name in the section-name string table. A missing table leaves all
// names unknown; a table that lies outside the file makes the file inconsistent.
bool name_sections(const BoundedReader& r, const RawHeader& h, SectionTable& table,
                   const platform::StopRequest& stop) {
  std::vector<ElfSection>& sections = table.sections;
  std::uint64_t index = h.shstrndx;
  // Same extended numbering as the program-header count, taken from header 0's link field.
  if (index == SHN_XINDEX && !sections.empty()) index = table.first_link;
  std::optional<BoundedReader> names;
  // Index 0 or an index past the table leaves every name unknown. So does an SHT_NOBITS table,
  // which has no file bytes.
  if (index != 0 && index < sections.size()) {
    const ElfSection& strings = sections[static_cast<std::size_t>(index)];
    if (strings.type != SHT_NOBITS) {
      names = r.sub_reader(strings.offset, strings.size);
      if (!names) return false;
    }
  }
  if (!names) return true;
  const NulIndex ends(*names);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    check_stop(stop, i);
    // name_offsets stays parallel to sections, so index i gives this section's own name offset.
    sections[i].name = ends.c_string(table.name_offsets[i], MAX_ELF_NAME_LENGTH + 1);
  }
  return true;
}

// The last PT_INTERP header with a non-zero size decides; its path (without the final byte,
// the terminator) must lie inside the file and be UTF-8 text.
bool find_interpreter(const BoundedReader& r, const std::vector<ElfSegment>& segments) {
  const ElfSegment* last = nullptr;
  for (const ElfSegment& s : segments) {
    // Later headers overwrite earlier ones, so the last qualifying header wins.
    if (s.type == PT_INTERP && s.filesz != 0) last = &s;
  }
  if (last == nullptr) return false;
  // filesz is non-zero here, so subtracting 1 cannot wrap; a 28-byte segment yields 27 path bytes.
  const auto path = r.chars(last->offset, last->filesz - 1);
  return path && is_valid_utf8(*path);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  return is_well_formed_utf8(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<ElfImage> parse_elf(std::span<const std::uint8_t> bytes,
                                  const platform::StopRequest& stop) {
  // Before the byte order is known, only single bytes are read, so the order chosen for the probe
  // does not matter.
  const BoundedReader probe(bytes, ByteOrder::Little);
  const auto magic = probe.chars(0, 4);
  if (!magic || *magic !=
                    "\x7F"
                    "ELF")
    return std::nullopt;
  const auto cls = probe.u8(4), data = probe.u8(5);
  if (!cls || !data || (*cls != 1 && *cls != 2) || (*data != 1 && *data != 2)) return std::nullopt;
  const bool is64 = *cls == 2;
  // A data byte of 2 selects big-endian; every later multi-byte read goes through this reader.
  const BoundedReader r(bytes, *data == 2 ? ByteOrder::Big : ByteOrder::Little);
  const HeaderLayout& layout = is64 ? LAYOUT_64 : LAYOUT_32;
  // The whole header for the class must fit before any of its fields is read.
  if (!r.contains(0, layout.size)) return std::nullopt;
  const auto header = read_header(r, layout, is64);
  if (!header) return std::nullopt;

  auto table = read_sections(r, *header, layout, stop);
  if (!table) return std::nullopt;
  auto segments = read_segments(r, *header, layout, *table, stop);
  if (!segments) return std::nullopt;

  ElfImage image;
  image.header = header->header;
  // Names are written into the table's sections, so this must run before those sections are moved
  // out.
  if (!name_sections(r, *header, *table, stop)) return std::nullopt;
  image.sections = std::move(table->sections);
  // The name offsets are no longer needed once the names are resolved.
  table.reset();
  image.segments = std::move(*segments);
  image.has_interpreter = find_interpreter(r, image.segments);
  // This needs the sections and segments already stored in the image, so it comes last.
  if (!read_dynamic_parts(r, image, stop)) return std::nullopt;
  return image;
}

}  // namespace morvale::analysis::exe
