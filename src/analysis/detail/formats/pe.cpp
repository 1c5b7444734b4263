// Windows PE images (programs, DLLs, drivers, .NET assemblies, EFI images), read by hand from
// their headers. Only the import and export tables go through the directory parser.
#include "detail/formats/pe.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include "detail/reader/bounded_reader.hpp"
#include "detail/formats/structure.hpp"
#include "analysis/text.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

// Caps the section headers read at 96, however many (up to 65535) the COFF header declares.
constexpr std::uint32_t MAX_SECTIONS_READ = 96;
constexpr std::uint64_t SECTION_HEADER_SIZE = 40;
// Used when the SizeOfHeaders field lies past the end of the buffer.
constexpr std::uint32_t DEFAULT_SIZE_OF_HEADERS = 1024;
constexpr std::uint32_t DIRECTORY_IMPORT = 1;
constexpr std::uint32_t DIRECTORY_CERTIFICATE = 4;
constexpr std::uint32_t DIRECTORY_CLR = 14;
constexpr std::uint16_t CHARACTERISTIC_DLL = 0x2000;
// The PE flags for "contains code" (0x20) and "executable" (0x20000000) together; either bit makes
// a section Code.
constexpr std::uint32_t SECTION_CODE_OR_EXECUTE = 0x20000020;
constexpr std::uint32_t SECTION_WRITE = 0x80000000;
// A FileDescription longer than this many code points is not used as the product as it stands.
constexpr std::size_t MAX_PRODUCT_CHARS = 48;

struct PeHeader {
  PeHeaderView view;
  std::uint16_t machine = 0;
  std::uint16_t section_count = 0;
  std::uint16_t characteristics = 0;
  std::uint32_t entry_point = 0;
  std::uint32_t size_of_headers = DEFAULT_SIZE_OF_HEADERS;
  std::uint16_t subsystem = 0;
};

// An optional-header field is read only when its last byte lies inside the buffer.
template <typename T>
T field_or(std::optional<T> value, T fallback) {
  return value ? *value : fallback;
}

// Finds the PE signature through the offset stored at 0x3C. The n >= e + 24 check covers the
// signature and the 20-byte COFF header, which is why the u16 reads at e + 4 through e + 22 are
// dereferenced directly. Optional-header fields may lie past the buffer, so they go through
// field_or. e comes from a u32, so e + 24 cannot overflow in 64 bits.
std::optional<PeHeader> read_header(const BoundedReader& r) {
  const std::uint64_t n = r.size();
  const auto e32 = r.u32le(0x3C);
  if (!e32) return std::nullopt;
  const std::uint64_t e = *e32;
  static constexpr std::array<std::uint8_t, 4> signature{'P', 'E', 0, 0};
  if (n < e + 24 || !r.matches(e, signature)) return std::nullopt;
  PeHeader h;
  h.view.bytes = r.bytes();
  h.view.pe_offset = e;
  h.machine = *r.u16le(e + 4);
  h.section_count = *r.u16le(e + 6);
  h.view.size_of_optional_header = *r.u16le(e + 20);
  h.characteristics = *r.u16le(e + 22);
  // Magic 0x20B marks PE32+. A failed read compares unequal, so the image is taken as PE32.
  h.view.is64 = r.u16le(e + 24) == std::uint16_t{0x20B};
  h.entry_point = field_or(r.u32le(e + 40), std::uint32_t{0});
  h.size_of_headers = field_or(r.u32le(e + 84), DEFAULT_SIZE_OF_HEADERS);
  h.subsystem = field_or(r.u16le(e + 92), std::uint16_t{0});
  // NumberOfRvaAndSizes lies 92 (PE32) or 108 (PE32+) bytes into the optional header, which starts
  // at e + 24. The count is capped at 16 so that data_directory never indexes past the standard
  // directory array.
  const std::uint32_t declared = field_or(r.u32le(e + (h.view.is64 ? 132 : 116)), std::uint32_t{0});
  h.view.rva_and_size_count = std::min<std::uint32_t>(declared, 16);
  return h;
}

// The 8-byte name field is padded with NULs. Those survive sanitising, so they are stripped after
// it: ".text\0\0\0" becomes ".text".
std::string section_name(std::span<const std::uint8_t> raw) {
  std::string name = platform::unicode::sanitise_utf8(
      std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

// The section headers that fit; nothing when a header is cut off after its name.
std::optional<std::vector<PeSection>> read_sections(const BoundedReader& r, const PeHeader& h) {
  std::vector<PeSection> sections;
  // The section table follows the signature and COFF header (24 bytes) and then the optional
  // header at its declared size.
  const std::uint64_t table = h.view.pe_offset + 24 + h.view.size_of_optional_header;
  const std::uint32_t count = std::min<std::uint32_t>(h.section_count, MAX_SECTIONS_READ);
  sections.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = table + SECTION_HEADER_SIZE * i;
    const auto name_bytes = r.subspan(at, 8);
    // A header whose name lies past the end ends the list with the sections read so far. One whose
    // name fits but whose 40 bytes do not makes the whole image fail.
    if (!name_bytes) break;
    const auto header = r.sub_reader(at, SECTION_HEADER_SIZE);
    if (!header) return std::nullopt;
    PeSection s;
    s.name = section_name(*name_bytes);
    s.virtual_size = *header->u32le(8);
    s.virtual_address = *header->u32le(12);
    s.raw_size = *header->u32le(16);
    s.raw_offset = *header->u32le(20);
    s.characteristics = *header->u32le(36);
    sections.push_back(std::move(s));
  }
  return sections;
}

struct ResourceRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct Layout {
  std::vector<RegionSpan> regions;
  std::optional<ResourceRange> resources;
  std::uint64_t end = 0;  // first byte after the header and every section's raw bytes
};

// Section kind; an executable .rsrc is code and is not taken as the resource section.
RegionKind section_kind(const PeSection& s, bool& is_resource) {
  // The code and execute flags are checked before the name, and the name is compared lower-cased,
  // so ".RSRC" also counts as the resource section.
  is_resource = false;
  if ((s.characteristics & SECTION_CODE_OR_EXECUTE) != 0) return RegionKind::Code;
  const std::string l = platform::unicode::to_lower(s.name);
  if (l == ".rsrc") {
    is_resource = true;
    return RegionKind::Resources;
  }
  if (l == ".reloc") return RegionKind::Relocations;
  if (l.starts_with(".debug") || l.starts_with('/')) return RegionKind::Debug;
  // Any remaining section is Data when writable, else ReadOnly.
  return (s.characteristics & SECTION_WRITE) != 0 ? RegionKind::Data : RegionKind::ReadOnly;
}

Layout lay_out_sections(std::uint64_t n, const PeHeader& h,
                        const std::vector<PeSection>& sections) {
  Layout layout;
  const auto first = first_raw_offset(sections);
  // The header region ends at the earlier of SizeOfHeaders and the first section's raw offset,
  // then is held to at least 64 bytes and at most the file. For example, SizeOfHeaders 0x400 with
  // the first section at 0x200 gives a 0x200-byte header region.
  const std::uint64_t headers_end =
      first && *first < h.size_of_headers ? *first : h.size_of_headers;
  const std::uint64_t headers_size =
      std::min<std::uint64_t>(n, std::max<std::uint64_t>(64, headers_end));
  layout.regions.push_back(new_region_span("headers", RegionKind::Header, 0, headers_size));
  layout.end = headers_size;
  for (const PeSection& s : sections) {
    // A section with no raw bytes, a zero offset, or a start past the end is skipped. Otherwise
    // its size is clipped to the file: n = 0x1000, raw_offset 0xE00, raw_size 0x400 gives 0x200.
    if (s.raw_size == 0 || s.raw_offset == 0 || s.raw_offset >= n) continue;
    const std::uint64_t size = std::min<std::uint64_t>(n - s.raw_offset, s.raw_size);
    bool is_resource = false;
    const RegionKind kind = section_kind(s, is_resource);
    // With several .rsrc sections, the last one kept is the one read for version texts.
    if (is_resource) layout.resources = ResourceRange{s.raw_offset, size};
    const std::string name =
        s.name.empty() ? "section " + std::to_string(layout.regions.size()) : s.name;
    layout.regions.push_back(new_region_span(name, kind, s.raw_offset, size));
    layout.end = std::max(layout.end, s.raw_offset + size);
  }
  return layout;
}

// Pushes the bytes after the last section (overlay and certificate table); returns the number
// of overlay bytes, which never includes the signature.
std::uint64_t push_tail(std::uint64_t n, const PeHeader& h, Layout& layout) {
  const std::uint64_t end = layout.end;
  // When the sections reach the end of the file there is no tail and no overlay region.
  if (end >= n) return 0;
  const auto cert = data_directory(h.view, DIRECTORY_CERTIFICATE);
  // The certificate directory holds a file offset, not an RVA. It is only used when it starts at
  // or after the sections' end and inside the file; otherwise the whole tail is one overlay.
  if (cert && cert->second != 0 && end <= cert->first && cert->first < n) {
    const std::uint64_t c = cert->first;
    const std::uint64_t cert_end = c + cert->second;
    // Overlay counts the bytes before and after the signature. For example, end 0x5000,
    // certificate at 0x5200 of size 0x800 and n 0x6000 give 0x200 + 0x600 = 0x800.
    std::uint64_t overlay = c - end;
    if (c > end)
      layout.regions.push_back(new_region_span("overlay", RegionKind::Overlay, end, c - end));
    layout.regions.push_back(new_region_span("Authenticode signature", RegionKind::Signature, c,
                                             std::min(n, cert_end) - c));
    if (cert_end < n) {
      layout.regions.push_back(
          new_region_span("overlay", RegionKind::Overlay, cert_end, n - cert_end));
      overlay += n - cert_end;
    }
    return overlay;
  }
  layout.regions.push_back(new_region_span("overlay", RegionKind::Overlay, end, n - end));
  return n - end;
}

std::string_view dll_kind(std::string_view ext) {
  if (ext == "sys") return "driver";
  if (ext == "ocx") return "ActiveX control";
  if (ext == "cpl") return "Control Panel item";
  return "DLL";
}

std::string_view subsystem_kind(std::uint16_t subsystem) {
  switch (subsystem) {
    case 1: return "native image";
    case 2: return "GUI application";
    case 3: return "console application";
    case 10:
    case 11:
    case 12:
    case 13: return "EFI image";
    default: return "executable";
  }
}

// A CLR directory with non-zero RVA and size makes the label .NET. Otherwise a DLL is named by the
// file extension and any other image by its subsystem.
std::string kind_label(const PeHeader& h, std::string_view ext, std::uint64_t n,
                       std::uint64_t overlay_bytes) {
  const std::string_view bits = h.view.is64 ? "PE32+" : "PE32";
  const bool is_dll = (h.characteristics & CHARACTERISTIC_DLL) != 0;
  std::string label;
  const auto clr = data_directory(h.view, DIRECTORY_CLR);
  if (clr && clr->first != 0 && clr->second != 0) {
    label = ".NET ";
    label += is_dll ? "library" : "application";
    label += " (";
    label += bits;
    label += ")";
  } else {
    label = bits;
    label += ' ';
    label += is_dll ? dll_kind(ext) : subsystem_kind(h.subsystem);
  }
  // Adds " + payload" when the overlay exceeds two fifths of the file, with that bound rounded
  // down: for n = 1000 the bound is 400, so 401 overlay bytes qualify.
  if ((2 * n) / 5 < overlay_bytes) label += " + payload";
  return label;
}

// COFF machine values; the three ARM variants share one label.
std::string_view arch_label(std::uint16_t machine) {
  switch (machine) {
    case 0x14C: return "x86";
    case 0x1C0:
    case 0x1C2:
    case 0x1C4: return "ARM";
    case 0x200: return "IA-64";
    case 0xEBC: return "EFI byte code";
    case 0x5064: return "RISC-V 64";
    case 0x8664: return "x86-64";
    case 0xA641: return "ARM64EC";
    case 0xAA64: return "ARM64";
    default: return "unknown CPU";
  }
}

// Counts bytes that are not UTF-8 continuation bytes, which is the number of code points in valid
// UTF-8: "é" (2 bytes) counts as 1.
std::size_t char_count(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The product is the description when it has at most 48 code points. A longer description gives
// way to ProductName when present, else is truncated to 48. With no description at all,
// ProductName is used, even when it is absent too.
void read_version_texts(Bytes resource, StructureInfo& info) {
  const auto description = version_string(resource, "FileDescription");
  const auto product_name = version_string(resource, "ProductName");
  info.company = version_string(resource, "CompanyName");
  info.version = version_field(version_string(resource, "ProductVersion"), resource);
  if (!description) {
    info.product = product_name;
  } else if (char_count(*description) <= MAX_PRODUCT_CHARS) {
    info.product = description;
  } else {
    info.product = product_name ? *product_name : truncate_chars(*description, MAX_PRODUCT_CHARS);
  }
}

}  // namespace

// Directory entries are 8 bytes each and start 96 (PE32) or 112 (PE32+) bytes into the optional
// header. An entry must end inside both the declared optional header and the buffer. For example,
// PE32 index 4 lies at e + 152.
std::optional<std::pair<std::uint32_t, std::uint32_t>> data_directory(const PeHeaderView& view,
                                                                      std::uint32_t index) {
  if (index >= view.rva_and_size_count) return std::nullopt;
  const BoundedReader r(view.bytes);
  const std::uint64_t base = view.pe_offset + (view.is64 ? 136 : 120);
  const std::uint64_t at = base + 8ull * index;
  const std::uint64_t limit = view.pe_offset + 24 + view.size_of_optional_header;
  if (at + 8 > limit || !r.contains(at, 8)) return std::nullopt;
  return std::pair{*r.u32le(at), *r.u32le(at + 4)};
}

std::optional<std::uint64_t> rva_to_offset(const std::vector<PeSection>& sections,
                                           std::uint32_t size_of_headers, std::uint32_t rva) {
  for (const PeSection& s : sections) {
    // The bound check uses the raw size, not the virtual size, so an RVA in the zero-filled tail
    // of a section has no file offset. The first matching section wins.
    if (s.raw_size != 0 && s.virtual_address <= rva && rva - s.virtual_address < s.raw_size) {
      return std::uint64_t{rva - s.virtual_address} + s.raw_offset;
    }
  }
  // Headers map to the file unchanged, so an RVA below SizeOfHeaders is its own offset.
  if (rva < size_of_headers) return rva;
  return std::nullopt;
}

std::optional<std::uint32_t> first_raw_offset(const std::vector<PeSection>& sections) {
  std::optional<std::uint32_t> first;
  for (const PeSection& s : sections) {
    if (s.raw_size != 0 && s.raw_offset != 0 && (!first || s.raw_offset < *first))
      first = s.raw_offset;
  }
  return first;
}

namespace {

std::optional<StructureInfo> read_pe_image(Bytes bytes, std::string_view extension,
                                           const platform::StopRequest& stop) {
  const BoundedReader r(bytes);
  // Requires the 64-byte DOS header and its "MZ" mark. A bad PE header or a cut-off section header
  // fails the whole test.
  if (r.size() < 64 || r.u8(0) != 'M' || r.u8(1) != 'Z') return std::nullopt;
  const auto header = read_header(r);
  if (!header) return std::nullopt;
  const auto sections = read_sections(r, *header);
  if (!sections) return std::nullopt;

  const std::uint64_t n = r.size();
  Layout layout = lay_out_sections(n, *header, *sections);
  // Must follow lay_out_sections, since push_tail starts from layout.end and appends after the
  // section regions.
  const std::uint64_t overlay_bytes = push_tail(n, *header, layout);

  StructureInfo info = new_structure(Family::Pe, kind_label(*header, extension, n, overlay_bytes));
  info.arch_label = std::string(arch_label(header->machine));
  info.regions = std::move(layout.regions);
  // An entry point of 0 leaves entry_offset unset, as does an RVA that rva_to_offset cannot place.
  if (header->entry_point != 0)
    info.entry_offset = rva_to_offset(*sections, header->size_of_headers, header->entry_point);
  const auto imports = data_directory(header->view, DIRECTORY_IMPORT);
  if (imports && imports->second != 0) {
    info.import_table_offset = rva_to_offset(*sections, header->size_of_headers, imports->first);
  }
  // Parsed apart from the layout above, so failing import tables leave the libraries empty without
  // failing the image.
  if (auto tables = pe_imports(bytes, stop)) {
    info.libraries = std::move(tables->first);
    info.export_count = tables->second;
  }
  if (layout.resources) {
    // The dereference holds because the resource range starts inside the buffer and its size was
    // clipped to the file end.
    read_version_texts(*r.subspan(layout.resources->offset, layout.resources->size), info);
  }
  return info;
}

}  // namespace

std::optional<StructureInfo> read_pe(Bytes bytes, std::string_view extension,
                                     const platform::StopRequest& stop) {
  // Readers never throw: running out of memory while building the result is a failed test too.
  try {
    return read_pe_image(bytes, extension, stop);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace morvale::analysis
