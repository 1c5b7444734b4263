/*
 * Reads the dynamic-linking parts of a parsed ElfImage: the names its DT_NEEDED entries point at,
 * and the place and count of its dynamic symbol table. read_dynamic_parts first collects the tags
 * of the PT_DYNAMIC segment. It then takes the symbol table from the first SHT_DYNSYM section,
 * else from the DT_SYMTAB address counted through DT_HASH or DT_GNU_HASH, and reads the needed
 * names last. Tag values are virtual addresses, turned into file offsets through the PT_LOAD
 * segments, and a range that fails its checks makes read_dynamic_parts return false.
 */
#include "detail/exe/elf_dynamic.hpp"

#include "detail/reader/byte_cursor.hpp"
#include "detail/reader/stop_check.hpp"

namespace morvale::analysis::exe {

namespace {

constexpr std::uint64_t DT_NULL = 0;
constexpr std::uint64_t DT_NEEDED = 1;
constexpr std::uint64_t DT_HASH = 4;
constexpr std::uint64_t DT_STRTAB = 5;
constexpr std::uint64_t DT_SYMTAB = 6;
constexpr std::uint64_t DT_STRSZ = 10;
constexpr std::uint64_t DT_SYMENT = 11;
constexpr std::uint64_t DT_GNU_HASH = 0x6FFFFEF5;

// Each optional is set only when its tag appears, and a repeated tag keeps its last value; needed
// keeps every DT_NEEDED in table order.
struct DynamicTags {
  std::vector<std::uint64_t> needed;  // string-table offsets of the DT_NEEDED names
  std::optional<std::uint64_t> strtab, strsz, symtab, syment, hash, gnu_hash;
};

std::uint64_t symbol_size(bool is64) { return is64 ? 24 : 16; }

// The tag word is signed in the file; only its low 32 bits name the tags we read, so a
// 64-bit tag with any high bit set is some other tag.
std::optional<DynamicTags> read_tags(const BoundedReader& r, const ElfImage& image,
                                     const platform::StopRequest& stop) {
  DynamicTags tags;
  const ElfSegment* dynamic = nullptr;
  for (const ElfSegment& s : image.segments) {
    if (s.type == PT_DYNAMIC) {
      dynamic = &s;
      break;
    }
  }
  // Without file bytes (as in a separate debug file) there are no entries to read.
  if (dynamic == nullptr || dynamic->filesz == 0) return tags;
  const bool is64 = image.header.is64;
  const auto table = r.sub_reader(dynamic->offset, dynamic->filesz);
  if (!table) return std::nullopt;
  // Each entry is a tag word and a value word, each half of it. A trailing partial entry is
  // dropped, so a 64-bit filesz of 100 gives 6 entries.
  const std::uint64_t entry = is64 ? 16 : 8;
  const std::uint64_t count = table->size() / entry;
  for (std::uint64_t i = 0; i < count; ++i) {
    check_stop(stop, i);
    const auto tag = table->word(i * entry, is64);
    const auto value = table->word(i * entry + entry / 2, is64);
    if (!tag || !value) return std::nullopt;
    // DT_NULL ends the table: no entry after it is read.
    if (*tag == DT_NULL) break;
    switch (*tag) {
      case DT_NEEDED: tags.needed.push_back(*value); break;
      case DT_HASH: tags.hash = *value; break;
      case DT_STRTAB: tags.strtab = *value; break;
      case DT_SYMTAB: tags.symtab = *value; break;
      case DT_STRSZ: tags.strsz = *value; break;
      case DT_SYMENT: tags.syment = *value; break;
      case DT_GNU_HASH: tags.gnu_hash = *value; break;
      default: break;
    }
  }
  return tags;
}

// Symbol count of a DT_GNU_HASH table: one past the last symbol of the longest-reaching chain.
std::optional<std::uint64_t> gnu_hash_count(const BoundedReader& r, std::uint64_t at, bool is64,
                                            const platform::StopRequest& stop) {
  if (at > r.size()) return std::nullopt;  // keeps the field offsets below from wrapping
  const auto nbuckets = r.u32(at), symoffset = r.u32(at + 4), bloom_size = r.u32(at + 8);
  if (!nbuckets || !symoffset || !bloom_size) return std::nullopt;
  // Bloom words are 8 bytes in a 64-bit file and 4 in a 32-bit one; they follow the 16-byte
  // header.
  const auto bloom_bytes = checked_mul(*bloom_size, is64 ? 8 : 4);
  const auto buckets_at = bloom_bytes ? checked_add(at + 16, *bloom_bytes) : std::nullopt;
  const auto bucket_bytes = checked_mul(*nbuckets, 4);
  if (!buckets_at || !bucket_bytes || !r.contains(*buckets_at, *bucket_bytes)) return std::nullopt;
  std::uint64_t last = 0;
  // The largest bucket is the first symbol of the chain that starts furthest in; the bounds were
  // checked above, so each read succeeds.
  for (std::uint64_t i = 0; i < *nbuckets; ++i) {
    check_stop(stop, i);
    const std::uint64_t b = *r.u32(*buckets_at + 4 * i);
    if (b > last) last = b;
  }
  // All buckets are empty, so only the symoffset unhashed symbols exist.
  if (last == 0) return *symoffset;
  if (last < *symoffset) return std::nullopt;
  const std::uint64_t chains_at = *buckets_at + *bucket_bytes;
  // Each step reads four more bytes of the file, so the walk ends within the file's size.
  for (std::uint64_t index = last;; ++index) {
    check_stop(stop, index);
    // Chain words start at symbol symoffset, and bit 0 marks a chain's last symbol. With symoffset
    // 1 and last 5, if symbol 7's word at chains_at + 24 is the first from 5 on with bit 0 set,
    // the count is 8.
    const auto at_chain = checked_add(chains_at, (index - *symoffset) * 4);
    if (!at_chain) return std::nullopt;
    const auto word = r.u32(*at_chain);
    if (!word) return std::nullopt;
    if ((*word & 1u) != 0) return index + 1;
  }
}

std::optional<ElfDynsym> table_at(const BoundedReader& r, std::uint64_t offset, std::uint64_t count,
                                  bool is64) {
  if (count == 0) return ElfDynsym{};
  const auto bytes = checked_mul(count, symbol_size(is64));
  if (!bytes || offset > r.size()) return std::nullopt;
  const std::uint64_t room = r.size() - offset;
  // The span is cut to the bytes left after offset while count stays as given: 10 entries of 24
  // bytes with 100 bytes left give a 100-byte span.
  const auto table = r.subspan(offset, *bytes < room ? *bytes : room);
  if (!table) return std::nullopt;
  return ElfDynsym{*table, count};
}

std::optional<ElfDynsym> dynsym_from_section(const BoundedReader& r, const ElfSection& s,
                                             bool is64) {
  // This also keeps entsize from being zero in the division below.
  if (s.entsize != symbol_size(is64)) return std::nullopt;
  return table_at(r, s.offset, s.size / s.entsize, is64);
}

std::optional<ElfDynsym> dynsym_from_tags(const BoundedReader& r, const ElfImage& image,
                                          const DynamicTags& tags,
                                          const platform::StopRequest& stop) {
  const bool is64 = image.header.is64;
  // DT_SYMENT is checked only when present; the caller calls this only when DT_SYMTAB is set.
  if (tags.syment && *tags.syment != symbol_size(is64)) return std::nullopt;
  const auto offset = elf_vaddr_to_offset(image.segments, *tags.symtab);
  if (!offset) return std::nullopt;
  std::uint64_t count = 0;
  // DT_HASH wins over DT_GNU_HASH, and its second word, nchain, is the symbol count. With neither
  // tag, count stays 0 and the table is empty.
  if (tags.hash) {
    const auto hash_at = elf_vaddr_to_offset(image.segments, *tags.hash);
    if (!hash_at || *hash_at > r.size()) return std::nullopt;
    const auto nchain = r.u32(*hash_at + 4);
    if (!nchain) return std::nullopt;
    count = *nchain;
  } else if (tags.gnu_hash) {
    const auto hash_at = elf_vaddr_to_offset(image.segments, *tags.gnu_hash);
    const auto n = hash_at ? gnu_hash_count(r, *hash_at, is64, stop) : std::nullopt;
    if (!n) return std::nullopt;
    count = *n;
  }
  return table_at(r, *offset, count, is64);
}

bool read_needed(const BoundedReader& r, const ElfImage& image, const DynamicTags& tags,
                 std::vector<std::string_view>& out, const platform::StopRequest& stop) {
  if (tags.needed.empty()) return true;
  // Needed names without a string table fail the whole read.
  if (!tags.strtab) return false;
  const auto offset = elf_vaddr_to_offset(image.segments, *tags.strtab);
  if (!offset || *offset > r.size()) return false;
  // Without DT_STRSZ, the table runs to the end of the reader.
  const std::uint64_t size = tags.strsz ? *tags.strsz : r.size() - *offset;
  const auto strings = r.sub_reader(*offset, size);
  if (!strings) return false;
  const NulIndex ends(*strings);
  out.reserve(tags.needed.size());
  for (const std::uint64_t at : tags.needed) {
    check_stop(stop, out.size());
    const auto name = ends.c_string(at, MAX_ELF_NAME_LENGTH + 1);
    if (!name) return false;
    out.push_back(*name);
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> elf_vaddr_to_offset(const std::vector<ElfSegment>& segments,
                                                 std::uint64_t vaddr) {
  for (const ElfSegment& s : segments) {
    // Only the file-backed part of a segment maps, and the first PT_LOAD holding vaddr wins: vaddr
    // 0x1000, offset 0x800, filesz 0x200 maps 0x1100 to 0x900 but not 0x1200.
    if (s.type == PT_LOAD && s.vaddr <= vaddr && vaddr - s.vaddr < s.filesz) {
      return checked_add(s.offset, vaddr - s.vaddr);
    }
  }
  return std::nullopt;
}

bool read_dynamic_parts(const BoundedReader& r, ElfImage& image,
                        const platform::StopRequest& stop) {
  const auto tags = read_tags(r, image, stop);
  if (!tags) return false;
  const bool is64 = image.header.is64;
  const ElfSection* section = nullptr;
  for (const ElfSection& s : image.sections) {
    if (s.type == SHT_DYNSYM) {
      section = &s;
      break;
    }
  }
  // A SHT_DYNSYM section is preferred over the tags, and a malformed one fails even when the tags
  // would serve.
  if (section != nullptr) {
    const auto table = dynsym_from_section(r, *section, is64);
    if (!table) return false;
    image.dynsym = *table;
  } else if (tags->symtab) {
    const auto table = dynsym_from_tags(r, image, *tags, stop);
    if (!table) return false;
    image.dynsym = *table;
  }
  // Needed names are read even when no symbol table was found.
  return read_needed(r, image, *tags, image.needed, stop);
}

}  // namespace morvale::analysis::exe
