/*
 * Lays out minimal PE images in memory so tests can feed exact headers, sections, import and
 * export tables, version strings, overlays and certificates to a reader. PeBuilder computes every
 * offset from its public fields each time it is asked, so fields may be changed freely until
 * build() is called. add_section gives each section the next page-aligned RVA, and build() writes
 * the headers before appending each section's bytes in index order. The free helpers return byte
 * bodies positioned for a given base RVA, meant to be passed to add_section at that RVA, which
 * next_rva() tells in advance.
 */
#pragma once
// Builds synthetic PE images byte by byte for the reader's tests and benchmark.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.hpp"

namespace morvale::testing {

// Bits of the standard PE section characteristics field; 0x00000040 in SCN_RDATA and SCN_DATA is
// the initialized-data bit.
inline constexpr std::uint32_t SCN_CODE = 0x00000020;
inline constexpr std::uint32_t SCN_EXECUTE = 0x20000000;
inline constexpr std::uint32_t SCN_READ = 0x40000000;
inline constexpr std::uint32_t SCN_WRITE = 0x80000000;
inline constexpr std::uint32_t SCN_TEXT = SCN_CODE | SCN_EXECUTE | SCN_READ;
inline constexpr std::uint32_t SCN_RDATA = 0x00000040 | SCN_READ;
inline constexpr std::uint32_t SCN_DATA = 0x00000040 | SCN_READ | SCN_WRITE;

// virtual_address is filled in by add_section; the file offset is not stored but recomputed by
// raw_offset from the sizes of the sections before it.
struct SectionSpec {
  std::string name;  // up to 8 bytes, written as is
  std::uint32_t characteristics = SCN_RDATA;
  ByteVec data;
  std::uint32_t virtual_address = 0;
};

// Layout: DOS header, PE header at e_lfanew, section table, headers padded to 0x200, each
// section's raw bytes at the next 0x200 boundary, then overlay, certificate table, trailer.
class PeBuilder {
 public:
  bool is64 = false;
  std::uint16_t machine = 0x14C;
  std::uint16_t characteristics = 0x0102;
  std::uint16_t subsystem = 3;
  std::uint32_t entry_point = 0;
  // Written as the directory count and used to size the optional header, but at most the first 16
  // entries are written.
  std::uint32_t rva_and_size_count = 16;
  std::uint32_t e_lfanew = 0x80;
  // Pairs of (rva, size) indexed by data directory number; slot 4 is replaced in the output
  // whenever certificate is non-empty.
  std::array<std::pair<std::uint32_t, std::uint32_t>, 16> directories{};
  ByteVec overlay;      // after the last section
  ByteVec certificate;  // after the overlay; directory 4 points at it
  ByteVec trailer;      // after the certificate
  std::vector<SectionSpec> sections;

  // Adds a section and returns its RVA (sections are laid out virtually one after another).
  std::uint32_t add_section(std::string name, std::uint32_t flags, ByteVec data) {
    const std::uint32_t va = next_rva();
    sections.push_back(SectionSpec{std::move(name), flags, std::move(data), va});
    return va;
  }
  std::uint32_t next_rva() const {
    if (sections.empty()) return 0x1000;
    const SectionSpec& last = sections.back();
    // An empty section counts as one byte so that it still takes a page: a last section at 0x1000
    // with 0x1234 bytes gives 0x3000, an empty one at 0x1000 gives 0x2000.
    return align_up(last.virtual_address + std::max<std::size_t>(last.data.size(), 1), 0x1000);
  }
  void set_directory(std::size_t index, std::uint32_t rva, std::uint32_t size) {
    directories[index] = {rva, size};
  }

  std::uint16_t optional_header_size() const {
    // The 64-bit optional header is 16 bytes longer before the directories; each directory entry
    // takes 8 bytes, so 32-bit with 16 entries gives 96 + 128 = 224.
    return static_cast<std::uint16_t>((is64 ? 112 : 96) + 8 * rva_and_size_count);
  }
  // 24 bytes are the "PE\0\0" signature plus the 20-byte file header; each section header takes 40
  // bytes.
  std::size_t section_table_at() const { return e_lfanew + 24 + optional_header_size(); }
  std::size_t section_header_at(std::size_t i) const { return section_table_at() + 40 * i; }
  std::uint32_t size_of_headers() const {
    // With e_lfanew 0x80, 32-bit, 16 directories and two sections the table ends at 0x178 + 80 =
    // 0x1C8, so the headers end at 0x200.
    return align_up(section_header_at(sections.size()), 0x200);
  }
  std::uint32_t raw_offset(std::size_t i) const {
    std::uint32_t at = size_of_headers();
    // Each earlier section's data is rounded up to the next 0x200 boundary; an empty section adds
    // nothing.
    for (std::size_t k = 0; k < i; ++k) at = align_up(at + sections[k].data.size(), 0x200);
    return at;
  }
  std::size_t sections_end() const {
    if (sections.empty()) return size_of_headers();
    return raw_offset(sections.size() - 1) + sections.back().data.size();
  }
  // No padding separates the last section, the overlay and the certificate, matching the order
  // build() appends them.
  std::size_t certificate_at() const { return sections_end() + overlay.size(); }

  ByteVec build() const {
    // Starts as the zero-filled header area; every header field not written below stays zero.
    ByteVec b(size_of_headers(), 0);
    b[0] = 'M';
    b[1] = 'Z';
    put_u32(b, 0x3C, e_lfanew);
    put_bytes(b, e_lfanew, std::string("PE\0\0", 4));
    put_u16(b, e_lfanew + 4, machine);
    put_u16(b, e_lfanew + 6, static_cast<std::uint16_t>(sections.size()));
    put_u16(b, e_lfanew + 20, optional_header_size());
    put_u16(b, e_lfanew + 22, characteristics);
    write_optional_header(b);
    // Must run in index order: write_section pads the buffer up to section i's offset and appends,
    // which only lands correctly when the buffer ends at or before that offset.
    for (std::size_t i = 0; i < sections.size(); ++i) write_section(b, i);
    b.insert(b.end(), overlay.begin(), overlay.end());
    b.insert(b.end(), certificate.begin(), certificate.end());
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
  }

 private:
  void write_optional_header(ByteVec& b) const {
    const std::size_t oh = e_lfanew + 24;
    put_u16(b, oh, is64 ? 0x20B : 0x10B);
    put_u32(b, oh + 16, entry_point);
    put_u32(b, oh + 32, 0x1000);
    put_u32(b, oh + 36, 0x200);
    // SizeOfImage is the RVA just past the last section, the same value add_section would hand out
    // next.
    put_u32(b, oh + 56, next_rva());
    put_u32(b, oh + 60, size_of_headers());
    put_u16(b, oh + 68, subsystem);
    const std::size_t count_at = oh + (is64 ? 108 : 92);
    put_u32(b, count_at, rva_and_size_count);
    // Works on a copy so that build() stays const and the stored directories keep their values.
    auto dirs = directories;
    if (!certificate.empty()) {
      // The certificate table entry holds a file offset rather than an RVA.
      dirs[4] = {static_cast<std::uint32_t>(certificate_at()),
                 static_cast<std::uint32_t>(certificate.size())};
    }
    for (std::uint32_t i = 0; i < rva_and_size_count && i < 16; ++i) {
      put_u32(b, count_at + 4 + 8 * i, dirs[i].first);
      put_u32(b, count_at + 8 + 8 * i, dirs[i].second);
    }
  }
  void write_section(ByteVec& b, std::size_t i) const {
    const SectionSpec& s = sections[i];
    const std::size_t h = section_header_at(i);
    put_bytes(b, h, s.name.substr(0, 8));
    put_u32(b, h + 8, static_cast<std::uint32_t>(s.data.size()));
    put_u32(b, h + 12, s.virtual_address);
    put_u32(b, h + 16, static_cast<std::uint32_t>(s.data.size()));
    // An empty section gets a raw pointer of 0 and no bytes in the file.
    put_u32(b, h + 20, s.data.empty() ? 0 : raw_offset(i));
    put_u32(b, h + 36, s.characteristics);
    if (s.data.empty()) return;
    b.resize(raw_offset(i), 0);
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
};

struct ImportFunction {
  std::string name;  // empty: by ordinal
  std::uint16_t ordinal = 0;
};
struct ImportLibrary {
  std::string name;
  std::vector<ImportFunction> functions;
};

// An import directory with its lookup tables, address tables and names, laid out for a section
// at base_rva; `lookup_at` holds each library's lookup-table offset inside the returned bytes.
struct ImportSection {
  ByteVec bytes;
  std::uint32_t directory_size = 0;
  std::vector<std::size_t> lookup_at;
  std::vector<std::size_t> library_name_at;
};

// Layout is one 20-byte descriptor per library plus a zero one, then per library a lookup table
// and an address table with a zero terminator each, then names. For 32-bit with libraries of 1 and
// 2 functions: directory 60 bytes, tables at 60, 68, 76 and 88, names from 100.
inline ImportSection import_section(std::uint32_t base_rva, const std::vector<ImportLibrary>& libs,
                                    bool is64) {
  ImportSection out;
  const std::size_t width = is64 ? 8 : 4;
  out.directory_size = static_cast<std::uint32_t>(20 * (libs.size() + 1));
  std::size_t cursor = out.directory_size;
  std::vector<std::size_t> iat_at;
  for (const auto& lib : libs) {
    out.lookup_at.push_back(cursor);
    cursor += width * (lib.functions.size() + 1);
    iat_at.push_back(cursor);
    cursor += width * (lib.functions.size() + 1);
  }
  ByteVec& b = out.bytes;
  // Sized before any name is written, so unused table slots and terminators stay zero and names go
  // after every table.
  b.resize(cursor, 0);
  for (std::size_t i = 0; i < libs.size(); ++i) {
    out.library_name_at.push_back(b.size());
    const auto name_rva = static_cast<std::uint32_t>(base_rva + b.size());
    put_bytes(b, b.size(), libs[i].name + std::string(1, '\0'));
    // Descriptor fields: lookup table RVA at +0, name RVA at +12, address table RVA at +16.
    put_u32(b, 20 * i + 0, static_cast<std::uint32_t>(base_rva + out.lookup_at[i]));
    put_u32(b, 20 * i + 12, name_rva);
    put_u32(b, 20 * i + 16, static_cast<std::uint32_t>(base_rva + iat_at[i]));
    for (std::size_t k = 0; k < libs[i].functions.size(); ++k) {
      const ImportFunction& f = libs[i].functions[k];
      std::uint64_t thunk = 0;
      if (f.name.empty()) {
        // The top bit of the thunk marks an import by ordinal, so a 64-bit thunk sets bit 63 and a
        // 32-bit one bit 31.
        thunk = (is64 ? (1ull << 63) : (1ull << 31)) | f.ordinal;
      } else {
        // Each hint/name entry starts on an even offset.
        if (b.size() % 2 != 0) b.push_back(0);
        thunk = base_rva + b.size();
        put_u16(b, b.size(), f.ordinal);  // hint
        put_bytes(b, b.size(), f.name + std::string(1, '\0'));
      }
      // Both tables receive the same thunk for function k.
      for (std::size_t table : {out.lookup_at[i], iat_at[i]}) {
        if (is64) {
          put_u64(b, table + width * k, thunk);
        } else {
          put_u32(b, table + width * k, static_cast<std::uint32_t>(thunk));
        }
      }
    }
  }
  return out;
}

// An export directory naming `names`, for a section at base_rva; the directory is at offset 0.
inline ByteVec export_section(std::uint32_t base_rva, const std::string& dll,
                              const std::vector<std::string>& names, std::uint32_t function_count) {
  // Layout is the 40-byte directory, then the function, name and ordinal tables, then the DLL name
  // and the function names.
  ByteVec b(40, 0);
  const std::size_t functions_at = b.size();
  b.resize(functions_at + 4 * function_count, 0);
  const std::size_t names_at = b.size();
  b.resize(names_at + 4 * names.size(), 0);
  const std::size_t ordinals_at = b.size();
  b.resize(ordinals_at + 2 * names.size(), 0);
  put_u32(b, 12, static_cast<std::uint32_t>(base_rva + b.size()));
  put_bytes(b, b.size(), dll + std::string(1, '\0'));
  // Ordinal base is 1; names[i] is given ordinal index i.
  put_u32(b, 16, 1);
  put_u32(b, 20, function_count);
  put_u32(b, 24, static_cast<std::uint32_t>(names.size()));
  put_u32(b, 28, static_cast<std::uint32_t>(base_rva + functions_at));
  put_u32(b, 32, static_cast<std::uint32_t>(base_rva + names_at));
  put_u32(b, 36, static_cast<std::uint32_t>(base_rva + ordinals_at));
  for (std::size_t i = 0; i < names.size(); ++i) {
    put_u32(b, names_at + 4 * i, static_cast<std::uint32_t>(base_rva + b.size()));
    put_u16(b, ordinals_at + 2 * i, static_cast<std::uint16_t>(i));
    put_bytes(b, b.size(), names[i] + std::string(1, '\0'));
  }
  // Every function address is base_rva itself, the start of the directory.
  for (std::uint32_t i = 0; i < function_count; ++i) put_u32(b, functions_at + 4 * i, base_rva);
  return b;
}

inline void put_utf16(ByteVec& b, const std::u16string& text) {
  for (char16_t c : text) put_u16(b, b.size(), static_cast<std::uint16_t>(c));
}

// One version-resource String structure (key, zero unit, padding, value, zero unit).
inline ByteVec version_string_struct(const std::u16string& key, const std::u16string& value,
                                     std::uint16_t type = 1) {
  ByteVec b(6, 0);
  put_utf16(b, key);
  put_u16(b, b.size(), 0);
  while (b.size() % 4 != 0) b.push_back(0);
  put_utf16(b, value);
  put_u16(b, b.size(), 0);
  // The total length is written after the value but before the final padding, so it excludes that
  // padding: key u"A" and value u"B" give 6 + 4, padded to 12, plus 4, length 16.
  put_u16(b, 0, static_cast<std::uint16_t>(b.size()));
  // Counted in UTF-16 units including the terminator.
  put_u16(b, 2, static_cast<std::uint16_t>(value.size() + 1));
  put_u16(b, 4, type);
  while (b.size() % 4 != 0) b.push_back(0);
  return b;
}

// A resource section body holding a block of String structures after some unrelated bytes.
inline ByteVec version_resource(
    const std::vector<std::pair<std::u16string, std::u16string>>& strings) {
  // Starts with 32 zero bytes, and the strings follow the name with no enclosing block headers.
  ByteVec b(32, 0);
  put_utf16(b, u"VS_VERSION_INFO");
  put_u16(b, b.size(), 0);
  while (b.size() % 4 != 0) b.push_back(0);
  for (const auto& [key, value] : strings) {
    const ByteVec s = version_string_struct(key, value);
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

}  // namespace morvale::testing
