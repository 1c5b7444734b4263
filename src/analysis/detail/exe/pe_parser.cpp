/*
 * Reads a PE image's import and export name tables straight from its bytes. read_layout checks the
 * MZ and PE signatures and the optional header magic. It then copies the data directories and at
 * most PE_MAX_SECTIONS section headers into an ImageLayout. TableWalker uses that layout to turn
 * directory RVAs into file offsets, walking the import descriptors with their thunk lists and then
 * the export name pointers. One walker serves both walks, so imports and exports draw on the same
 * name scan budget, and any bad offset, missing terminator or exceeded cap makes parse_pe_tables
 * return nothing.
 */
#include "detail/exe/pe_parser.hpp"

#include "detail/reader/stop_check.hpp"

#include <array>
#include <unordered_set>

#include "detail/reader/bounded_reader.hpp"

namespace morvale::analysis {

namespace {

constexpr std::uint16_t MAGIC_PE32 = 0x10B;
constexpr std::uint16_t MAGIC_PE32_PLUS = 0x20B;
constexpr std::uint32_t DIRECTORY_EXPORT = 0;
constexpr std::uint32_t DIRECTORY_IMPORT = 1;
constexpr std::uint32_t MAX_DIRECTORIES = 16;
constexpr std::uint64_t DESCRIPTOR_SIZE = 20;
constexpr std::uint64_t EXPORT_DIRECTORY_SIZE = 40;
constexpr std::uint64_t SECTION_HEADER_SIZE = 40;

struct MappedSection {
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

struct Directory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

// What the directory walk needs to know about the image.
struct ImageLayout {
  bool is64 = false;
  std::uint32_t size_of_headers = 0;
  std::array<Directory, MAX_DIRECTORIES> directories{};
  std::array<MappedSection, PE_MAX_SECTIONS> sections{};
  std::uint32_t section_count = 0;
};

// The directory count lies 92 bytes into a PE32 optional header and 108 into a PE32+ one, with
// 8-byte entries right after it. With the optional header at 0x98 in a PE32+ file, the count is at
// 0x104 and entry 1, the import directory, is at 0x110. Entries past the declared count or past
// optional_size stay zero, which the walks treat as absent.
std::optional<std::array<Directory, MAX_DIRECTORIES>> read_directories(
    const BoundedReader& r, std::uint64_t optional_header, std::uint16_t optional_size, bool is64) {
  std::array<Directory, MAX_DIRECTORIES> dirs{};
  const std::uint64_t count_at = optional_header + (is64 ? 108 : 92);
  const auto declared = r.u32le(count_at);
  if (!declared) return std::nullopt;
  const std::uint32_t count = *declared < MAX_DIRECTORIES ? *declared : MAX_DIRECTORIES;
  const std::uint64_t base = count_at + 4;
  const std::uint64_t limit = optional_header + optional_size;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = base + 8ull * i;
    if (at + 8 > limit) break;  // outside the optional header: the directory is absent
    const auto rva = r.u32le(at);
    const auto size = r.u32le(at + 4);
    // An entry that lies inside the optional header but past the end of the buffer fails the parse
    // instead of reading as absent.
    if (!rva || !size) return std::nullopt;
    dirs[i] = Directory{*rva, *size};
  }
  return dirs;
}

// The DOS field at 0x3C locates the PE signature. The COFF header follows it, with the section
// count at +6 and the optional header size at +20, and the optional header starts 24 bytes after
// the signature. The section table begins right after optional_size bytes of optional header,
// whatever that size is.
std::optional<ImageLayout> read_layout(const BoundedReader& r) {
  if (r.size() < 64 || r.u8(0) != 'M' || r.u8(1) != 'Z') return std::nullopt;
  const auto e = r.u32le(0x3C);
  if (!e) return std::nullopt;
  static constexpr std::array<std::uint8_t, 4> signature{'P', 'E', 0, 0};
  if (!r.matches(*e, signature)) return std::nullopt;
  const auto section_count = r.u16le(*e + 6ull);
  const auto optional_size = r.u16le(*e + 20ull);
  const std::uint64_t optional_header = *e + 24ull;
  const auto magic = r.u16le(optional_header);
  if (!section_count || !optional_size || !magic) return std::nullopt;
  if (*magic != MAGIC_PE32 && *magic != MAGIC_PE32_PLUS) return std::nullopt;

  ImageLayout image;
  image.is64 = *magic == MAGIC_PE32_PLUS;
  // Offset 60 holds SizeOfHeaders in both optional header forms; map lets RVAs below it address
  // the headers directly.
  const auto size_of_headers = r.u32le(optional_header + 60);
  if (!size_of_headers) return std::nullopt;
  image.size_of_headers = *size_of_headers;
  const auto dirs = read_directories(r, optional_header, *optional_size, image.is64);
  if (!dirs) return std::nullopt;
  image.directories = *dirs;

  const std::uint64_t table = optional_header + *optional_size;
  // Sections past the cap are never read, so RVAs inside them resolve only through the headers or
  // not at all.
  image.section_count = *section_count < PE_MAX_SECTIONS ? *section_count : PE_MAX_SECTIONS;
  for (std::uint32_t i = 0; i < image.section_count; ++i) {
    const std::uint64_t h = table + SECTION_HEADER_SIZE * i;
    const auto va = r.u32le(h + 12);
    const auto raw_size = r.u32le(h + 16);
    const auto raw_offset = r.u32le(h + 20);
    // The contains test requires the whole 40-byte header to lie in the buffer, not only the three
    // fields read from it.
    if (!va || !raw_size || !raw_offset || !r.contains(h, SECTION_HEADER_SIZE)) return std::nullopt;
    image.sections[i] = MappedSection{*va, *raw_size, *raw_offset};
  }
  return image;
}

// Walks one image's directories; every failure ends the whole parse.
class TableWalker {
 public:
  // Only references are held, so r, image and stop must outlive the walker; the budget starts full
  // per walker, capping one parse's name scanning at PE_NAME_SCAN_BUDGET bytes.
  TableWalker(const BoundedReader& r, const ImageLayout& image, const platform::StopRequest& stop)
      : r_(r), image_(image), stop_(stop) {}

  bool walk_imports(PeTables& out) {
    const Directory dir = image_.directories[DIRECTORY_IMPORT];
    // An image without an import directory is not an error: it succeeds and adds nothing.
    if (dir.rva == 0 || dir.size == 0) return true;
    const auto table = map(dir.rva);
    if (!table) return false;
    std::unordered_set<std::uint32_t> lookup_tables;
    for (std::uint64_t index = 0;; ++index) {
      check_stop(stop_, index);
      const auto desc = r_.sub_reader(*table + DESCRIPTOR_SIZE * index, DESCRIPTOR_SIZE);
      if (!desc) return false;  // the table runs off the file without its closing entry
      const std::uint32_t original_thunk = *desc->u32le(0);
      const std::uint32_t name_rva = *desc->u32le(12);
      const std::uint32_t first_thunk = *desc->u32le(16);
      if (original_thunk == 0 && name_rva == 0 && first_thunk == 0) return true;
      // The cap is tested after the all-zero check, so a table of exactly
      // PE_MAX_IMPORT_DESCRIPTORS descriptors plus its terminator still passes.
      if (index >= PE_MAX_IMPORT_DESCRIPTORS) return false;
      // The original thunk list is preferred and the first thunk list used when it is zero;
      // refusing a lookup RVA seen before stops many descriptors from walking one thunk list over
      // and over.
      const std::uint32_t lookup = original_thunk != 0 ? original_thunk : first_thunk;
      if (lookup == 0 || !lookup_tables.insert(lookup).second) return false;
      const auto library = name_at(name_rva);
      if (!library) return false;
      out.libraries.push_back(*library);
      if (!walk_thunks(lookup, *library, out.imports)) return false;
    }
  }

  // Only names are read: the count at offset 24 and the name pointer table RVA at offset 32 of the
  // 40-byte export directory.
  bool walk_exports(PeTables& out) {
    const Directory dir = image_.directories[DIRECTORY_EXPORT];
    if (dir.rva == 0 || dir.size == 0) return true;
    const auto at = map(dir.rva);
    if (!at) return false;
    const auto header = r_.sub_reader(*at, EXPORT_DIRECTORY_SIZE);
    if (!header) return false;
    const std::uint32_t name_count = *header->u32le(24);
    const std::uint32_t names_rva = *header->u32le(32);
    // With zero names the walk succeeds without mapping names_rva at all.
    if (name_count == 0) return true;
    if (name_count > PE_MAX_EXPORT_NAMES) return false;
    const auto names_at = map(names_rva);
    if (!names_at) return false;
    // The whole pointer table, up to 4 MiB at the cap, must lie in the buffer before any name is
    // read, so the dereferences below cannot fail.
    const auto pointers = r_.sub_reader(*names_at, 4ull * name_count);
    if (!pointers) return false;
    out.exports.reserve(name_count);
    for (std::uint32_t i = 0; i < name_count; ++i) {
      const auto name = name_at(*pointers->u32le(4ull * i));
      if (!name) return false;
      out.exports.push_back(*name);
    }
    return true;
  }

 private:
  // File offset of an RVA: inside the raw bytes of the first section that holds it, or inside
  // the headers, which are mapped at RVA 0.
  std::optional<std::uint64_t> map(std::uint32_t rva) const {
    for (std::uint32_t i = 0; i < image_.section_count; ++i) {
      const MappedSection& s = image_.sections[i];
      // The test subtracts rather than adding virtual_address and raw_size, so it cannot overflow.
      // A section at VA 0x1000 with 0x200 raw bytes at offset 0x400 maps RVA 0x1050 to 0x450,
      // while RVA 0x1200 misses it and the next section is tried.
      if (s.raw_size != 0 && s.virtual_address <= rva && rva - s.virtual_address < s.raw_size) {
        return std::uint64_t{rva - s.virtual_address} + s.raw_offset;
      }
    }
    // This is reached only when no section holds the RVA, so a section overlapping the headers
    // takes precedence.
    if (rva < image_.size_of_headers && rva < r_.size()) return rva;
    return std::nullopt;
  }

  // Every lookup charges the name's length plus its terminator, even when many pointers reach the
  // same name.
  std::optional<std::string_view> name_at(std::uint32_t rva) {
    const auto at = map(rva);
    if (!at) return std::nullopt;
    const auto name = r_.terminated_string(*at, PE_MAX_NAME_BYTES);
    if (!name || !charge(name->size() + 1)) return std::nullopt;
    return name;
  }

  // On failure nothing is spent, so the budget never wraps below zero.
  bool charge(std::uint64_t bytes) {
    if (bytes > scan_budget_) return false;
    scan_budget_ -= bytes;
    return true;
  }

  // Entries are 4 bytes wide in PE32 and 8 in PE32+. The PE_MAX_IMPORTS cap counts imports over
  // all descriptors, because imports is the shared output vector.
  bool walk_thunks(std::uint32_t lookup_rva, std::string_view library,
                   std::vector<PeImport>& imports) {
    const auto table = map(lookup_rva);
    if (!table) return false;
    const std::uint64_t width = image_.is64 ? 8 : 4;
    for (std::uint64_t index = 0;; ++index) {
      check_stop(stop_, imports.size());
      const std::uint64_t at = *table + width * index;
      const std::optional<std::uint64_t> entry =
          image_.is64 ? r_.u64le(at) : std::optional<std::uint64_t>(r_.u32le(at));
      if (!entry) return false;  // the list runs off the file without its closing zero
      if (*entry == 0) return true;
      if (imports.size() >= PE_MAX_IMPORTS) return false;
      const auto import = read_thunk(*entry, library);
      if (!import) return false;
      imports.push_back(*import);
    }
  }

  // In PE32 the ordinal flag is bit 31: entry 0x80000010 is ordinal 0x10, keeping only the low 16
  // bits. Any other entry is the RVA of a 2-byte hint followed by the terminated name, so the
  // charge is the name length plus 3.
  std::optional<PeImport> read_thunk(std::uint64_t entry, std::string_view library) {
    const std::uint64_t ordinal_flag = image_.is64 ? (1ull << 63) : (1ull << 31);
    PeImport import;
    import.library = library;
    if ((entry & ordinal_flag) != 0) {
      import.by_ordinal = true;
      import.ordinal = static_cast<std::uint16_t>(entry & 0xFFFF);
      return import;
    }
    if (entry > 0x7FFFFFFF) return std::nullopt;  // a name RVA has 31 bits; the rest must be clear
    const auto rva = static_cast<std::uint32_t>(entry);
    const auto at = map(rva);
    if (!at) return std::nullopt;
    const auto hint = r_.u16le(*at);
    const auto name = r_.terminated_string(*at + 2, PE_MAX_NAME_BYTES);
    if (!hint || !name || !charge(name->size() + 3)) return std::nullopt;
    import.hint = *hint;
    import.name = *name;
    return import;
  }

  const BoundedReader& r_;
  const ImageLayout& image_;
  const platform::StopRequest& stop_;
  std::uint64_t scan_budget_ = PE_NAME_SCAN_BUDGET;
};

}  // namespace

// Imports are walked before exports, and a failure in either discards both; the returned views
// point into bytes.
std::optional<PeTables> parse_pe_tables(std::span<const std::uint8_t> bytes,
                                        const platform::StopRequest& stop) {
  const BoundedReader r(bytes);
  const auto image = read_layout(r);
  if (!image) return std::nullopt;
  PeTables tables;
  TableWalker walker(r, *image, stop);
  if (!walker.walk_imports(tables) || !walker.walk_exports(tables)) return std::nullopt;
  return tables;
}

}  // namespace morvale::analysis
