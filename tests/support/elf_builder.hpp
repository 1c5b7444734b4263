/*
 * Produces ELF byte images for reader tests in 32- or 64-bit class and either byte order.
 * ElfWriter appends data blobs at aligned offsets it returns and records section and segment
 * descriptions that name those offsets. finish then appends the section-name table, the program
 * headers and the section headers. It patches the file header at the front last, because only then
 * are the table offsets known. dynamic_elf uses it to assemble a dynamically linked image and
 * returns the bytes with the offsets of its code, data and comment blobs.
 */
#pragma once
// Byte-by-byte builders of small ELF images, in any class and byte order, for the reader tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bytes.hpp"

namespace morvale::testing {

// Only the name offset, st_info and section index are set; elf_symbols writes value and size as
// zero.
struct ElfSym {
  std::uint32_t name = 0;
  std::uint8_t info = 0;
  std::uint16_t shndx = 0;
};

// The field order differs by class: 64-bit writes info, other and shndx before value and size (24
// bytes), while 32-bit writes value and size first (16 bytes).
inline ByteVec elf_symbols(bool is64, bool big, const std::vector<ElfSym>& syms) {
  ByteWriter w(big);
  for (const ElfSym& s : syms) {
    w.u32(s.name);
    if (is64) {
      w.u8(s.info);
      w.u8(0);
      w.u16(s.shndx);
      w.u64(0);
      w.u64(0);
    } else {
      w.u32(0);
      w.u32(0);
      w.u8(s.info);
      w.u8(0);
      w.u16(s.shndx);
    }
  }
  return w.bytes();
}

// Each tag and value is a word of the class's width, and a closing zero pair ends the table as
// DT_NULL.
inline ByteVec elf_dynamic(bool is64, bool big,
                           const std::vector<std::pair<std::uint64_t, std::uint64_t>>& tags) {
  ByteWriter w(big);
  for (const auto& [tag, value] : tags) {
    w.word(tag, is64);
    w.word(value, is64);
  }
  w.word(0, is64);
  w.word(0, is64);
  return w.bytes();
}

// Lays out an ELF file: header, then data blobs, then the section-name table, program headers
// and section headers, all at offsets chosen as they are added.
class ElfWriter {
 public:
  // The file header is reserved as zeros (64 or 52 bytes) so that blobs start after it; finish
  // fills it in.
  ElfWriter(bool is64, bool big) : is64_(is64), big_(big), w_(big) { w_.pad_to(is64 ? 64 : 52); }

  bool is64() const { return is64_; }
  bool big() const { return big_; }

  // Returns the offset where the blob starts after zero padding to alignment.
  std::uint64_t add_data(std::span<const std::uint8_t> data, std::uint64_t alignment = 8) {
    w_.align(alignment);
    const std::uint64_t at = w_.size();
    w_.raw(data);
    return at;
  }
  // Sections are only recorded here; finish writes their headers in the order added, numbered from
  // 1.
  void add_section(std::string_view name, std::uint32_t type, std::uint64_t flags,
                   std::uint64_t offset, std::uint64_t size, std::uint64_t entsize = 0) {
    sections_.push_back(Section{std::string(name), type, flags, offset, size, entsize});
  }
  void add_segment(std::uint32_t type, std::uint32_t flags, std::uint64_t offset,
                   std::uint64_t vaddr, std::uint64_t filesz) {
    segments_.push_back(Segment{type, flags, offset, vaddr, filesz});
  }

  // strip: leave out the section headers (e_shoff = 0, e_shnum = 0).
  ByteVec finish(std::uint16_t type, std::uint16_t machine, std::uint64_t entry,
                 bool strip = false) {
    std::uint64_t shstr_at = 0, shstr_size = 0;
    std::vector<std::uint32_t> name_at;
    // The name table starts with an empty name at 0, then each section's name in order, then
    // .shstrtab; name_at keeps each offset. Sections .a and .b give \0.a\0.b\0.shstrtab\0 with
    // offsets 1, 4 and 7.
    if (!strip) {
      std::string names(1, '\0');
      for (const Section& s : sections_) {
        name_at.push_back(static_cast<std::uint32_t>(names.size()));
        names += s.name;
        names += '\0';
      }
      name_at.push_back(static_cast<std::uint32_t>(names.size()));
      names += ".shstrtab";
      names += '\0';
      shstr_at = add_data(bytes_of(names), 1);
      shstr_size = names.size();
    }
    w_.align(8);
    // With no segments phoff stays 0, so the header claims no program header table.
    const std::uint64_t phoff = segments_.empty() ? 0 : w_.size();
    // Each segment writes vaddr as both virtual and physical address and filesz as both file and
    // memory size; 64-bit puts flags second with alignment 8, 32-bit puts them sixth with
    // alignment 4.
    for (const Segment& p : segments_) {
      w_.u32(p.type);
      if (is64_) {
        w_.u32(p.flags);
        w_.u64(p.offset);
        w_.u64(p.vaddr);
        w_.u64(p.vaddr);
        w_.u64(p.filesz);
        w_.u64(p.filesz);
        w_.u64(8);
      } else {
        w_.u32(p.offset);
        w_.u32(p.vaddr);
        w_.u32(p.vaddr);
        w_.u32(p.filesz);
        w_.u32(p.filesz);
        w_.u32(p.flags);
        w_.u32(4);
      }
    }
    std::uint64_t shoff = 0, shnum = 0, shstrndx = 0;
    if (!strip) {
      shoff = w_.size();
      // The all-zero null header takes index 0 and .shstrtab comes last, so shnum counts two extra
      // headers and shstrndx is the last index.
      section_header(0, 0, 0, 0, 0, 0);
      for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        section_header(name_at[i], s.type, s.flags, s.offset, s.size, s.entsize);
      }
      section_header(name_at.back(), 3, 0, shstr_at, shstr_size, 0);
      shnum = sections_.size() + 2;
      shstrndx = shnum - 1;
    }
    ByteVec& b = w_.bytes();
    // Magic, class (1 for 32-bit, 2 for 64-bit), data encoding (1 little, 2 big) and version 1;
    // the other identity bytes stay zero.
    const std::uint8_t ident[16] = {0x7F,
                                    'E',
                                    'L',
                                    'F',
                                    static_cast<std::uint8_t>(is64_ ? 2 : 1),
                                    static_cast<std::uint8_t>(big_ ? 2 : 1),
                                    1};
    for (int i = 0; i < 16; ++i) b[i] = ident[i];
    w_.patch(16, type, 2);
    w_.patch(18, machine, 2);
    w_.patch(20, 1, 4);
    // Entry, program-header and section-header offsets are class-width words from offset 24; after
    // the 4-byte e_flags come six 16-bit fields, so tail is 52 for 64-bit and 40 for 32-bit.
    const unsigned ww = is64_ ? 8 : 4;
    w_.patch(24, entry, ww);
    w_.patch(24 + ww, phoff, ww);
    w_.patch(24 + 2 * ww, shoff, ww);
    const std::uint64_t tail = 24 + 3 * ww + 4;  // after e_flags
    w_.patch(tail, is64_ ? 64 : 52, 2);
    w_.patch(tail + 2, is64_ ? 56 : 32, 2);
    // The segment count is truncated to 16 bits by the patch width.
    w_.patch(tail + 4, segments_.size(), 2);
    w_.patch(tail + 6, is64_ ? 64 : 40, 2);
    w_.patch(tail + 8, shnum, 2);
    w_.patch(tail + 10, shstrndx, 2);
    return b;
  }

 private:
  struct Section {
    std::string name;
    std::uint32_t type;
    std::uint64_t flags, offset, size, entsize;
  };
  struct Segment {
    std::uint32_t type, flags;
    std::uint64_t offset, vaddr, filesz;
  };
  // Writes 64 bytes for 64-bit and 40 for 32-bit, matching the entry size patched into the header;
  // sh_addralign is 1 for each section.
  void section_header(std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                      std::uint64_t offset, std::uint64_t size, std::uint64_t entsize) {
    w_.u32(name);
    w_.u32(type);
    w_.word(flags, is64_);
    w_.word(0, is64_);  // sh_addr
    w_.word(offset, is64_);
    w_.word(size, is64_);
    w_.u32(0);  // sh_link
    w_.u32(0);  // sh_info
    w_.word(1, is64_);
    w_.word(entsize, is64_);
  }
  bool is64_, big_;
  ByteWriter w_;
  std::vector<Section> sections_;
  std::vector<Segment> segments_;
};

// ---- A small dynamically linked ELF file ----

enum class SymbolHash { Sysv, Gnu, None };

struct DynamicElfOptions {
  bool is64 = true;
  bool big = false;
  std::uint16_t type = 3;  // ET_DYN
  bool interpreter = true;
  bool strip = false;  // leave out the section headers
  SymbolHash hash = SymbolHash::Sysv;
  std::uint32_t nchain = 8;  // the DT_HASH symbol count
};

// File offsets of the code, data and comment blobs, so tests can find those bytes in the image.
struct DynamicElf {
  ByteVec bytes;
  std::uint64_t text_offset = 0, data_offset = 0, comment_offset = 0;
};

// Each address in the image is ELF_BASE plus the file offset.
inline constexpr std::uint64_t ELF_BASE = 0x400000;

// Two needed libraries; among eight dynamic symbols three named undefined ones, one exported
// function, one data object, an unnamed undefined one and an unnamed defined function.
inline DynamicElf dynamic_elf(const DynamicElfOptions& o) {
  ElfWriter e(o.is64, o.big);
  const bool w = o.is64;
  DynamicElf out;
  const ByteVec interp = bytes_of(std::string("/lib64/ld-linux-x86-64.so.2") + '\0');
  // The explicit length 51 keeps the embedded zeros; the names start at libc.so.6 1, libm.so.6 11,
  // puts 21, printf 26, malloc 33, main 40 and table 45, the offsets the symbols and DT_NEEDED
  // tags use.
  const std::string dynstr =
      std::string("\0libc.so.6\0libm.so.6\0puts\0printf\0malloc\0main\0table\0", 51);
  const std::uint64_t interp_at = e.add_data(interp, 1);

  ByteWriter hash(o.big);
  // SysV layout: one bucket, then nchain as given, then nine zero words for the bucket and eight
  // chain slots, while the symbol table always holds eight entries.
  if (o.hash == SymbolHash::Sysv) {
    hash.u32(1);
    hash.u32(o.nchain);
    for (int i = 0; i < 9; ++i) hash.u32(0);
  } else if (o.hash == SymbolHash::Gnu) {
    hash.u32(1);  // nbuckets
    hash.u32(1);  // symoffset
    hash.u32(1);  // bloom words
    hash.u32(6);
    hash.word(0, w);
    hash.u32(1);                                        // bucket 0 starts at symbol 1
    for (int i = 1; i < 7; ++i) hash.u32(0x1000u * i);  // even: chain goes on
    hash.u32(0x7001);                                   // odd: symbol 7 ends it
  }
  const std::uint64_t hash_at = e.add_data(hash.bytes());
  // info 0x12 is a global function and 0x11 a global object; shndx 0 is undefined, and 6 and 7 are
  // .text and .data.rel.ro in the section order added below, after the null header.
  const std::uint64_t dynsym_at = e.add_data(elf_symbols(w, o.big,
                                                         {{0, 0, 0},
                                                          {21, 0x12, 0},
                                                          {26, 0x12, 0},
                                                          {33, 0x12, 0},
                                                          {0, 0x12, 0},
                                                          {40, 0x12, 6},
                                                          {45, 0x11, 7},
                                                          {0, 0x12, 6}}));
  // Eight entries of 24 or 16 bytes, matching the list above.
  const std::uint64_t dynsym_size = 8 * (w ? 24 : 16);
  const std::uint64_t dynstr_at = e.add_data(bytes_of(dynstr), 1);
  const std::uint64_t rela_at = e.add_data(ByteVec(24, 0));
  out.text_offset = e.add_data(ByteVec(16, 0x90), 16);
  out.data_offset = e.add_data(ByteVec(16, 0xAB));
  // Two DT_NEEDED tags naming libc.so.6 and libm.so.6 by string offset, then DT_STRTAB, DT_STRSZ,
  // DT_SYMTAB and DT_SYMENT, with table addresses given as ELF_BASE plus offset.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tags{{1, 1},
                                                            {1, 11},
                                                            {5, ELF_BASE + dynstr_at},
                                                            {10, dynstr.size()},
                                                            {6, ELF_BASE + dynsym_at},
                                                            {11, w ? 24 : 16}};
  // The hash tag follows the chosen kind, DT_HASH or DT_GNU_HASH; SymbolHash::None adds neither.
  if (o.hash == SymbolHash::Sysv) tags.push_back({4, ELF_BASE + hash_at});
  if (o.hash == SymbolHash::Gnu) tags.push_back({0x6FFFFEF5, ELF_BASE + hash_at});
  const ByteVec dynamic = elf_dynamic(w, o.big, tags);
  const std::uint64_t dynamic_at = e.add_data(dynamic);
  out.comment_offset = e.add_data(bytes_of(std::string("GCC: test") + '\0'), 1);
  const std::uint64_t zdebug_at = e.add_data(ByteVec(8, 0x78));

  e.add_section(".interp", 1, 2, interp_at, interp.size());
  e.add_section(".hash", o.hash == SymbolHash::Gnu ? 0x6FFFFFF6 : 5, 2, hash_at, hash.size());
  e.add_section(".dynsym", 11, 2, dynsym_at, dynsym_size, w ? 24 : 16);
  e.add_section(".dynstr", 3, 2, dynstr_at, dynstr.size());
  e.add_section(".rela.dyn", 4, 2, rela_at, 24, w ? 24 : 12);
  e.add_section(".text", 1, 6, out.text_offset, 16);
  e.add_section(".data.rel.ro", 1, 3, out.data_offset, 16);
  e.add_section(".dynamic", 6, 3, dynamic_at, dynamic.size(), w ? 16 : 8);
  // Type 8 (NOBITS), 0x100 bytes long, with its offset just past the eight .zdebug_info bytes.
  e.add_section(".bss", 8, 3, zdebug_at + 8, 0x100);
  e.add_section(".comment", 1, 0, out.comment_offset, 10);
  e.add_section(".zdebug_info", 1, 0, zdebug_at, 8);

  // PT_INTERP is added only when asked for; types 1 and 2 below are PT_LOAD and PT_DYNAMIC, and
  // flags 4, 5 and 6 are R, R+X and R+W.
  if (o.interpreter) e.add_segment(3, 4, interp_at, ELF_BASE + interp_at, interp.size());
  // filesz is text_offset, so this load covers the file header and every blob added before the
  // code.
  e.add_segment(1, 4, 0, ELF_BASE, out.text_offset);                          // headers and tables
  e.add_segment(1, 5, out.text_offset, ELF_BASE + out.text_offset, 16);       // code
  // filesz 0x10000 reaches far beyond the 16 data bytes and the blobs after them.
  e.add_segment(1, 6, out.data_offset, ELF_BASE + out.data_offset, 0x10000);  // data, past the end
  e.add_segment(2, 6, dynamic_at, ELF_BASE + dynamic_at, dynamic.size());
  // The entry point lies 4 bytes into the 16-byte code blob, and machine 62 is x86-64.
  out.bytes = e.finish(o.type, 62, ELF_BASE + out.text_offset + 4, o.strip);
  return out;
}

}  // namespace morvale::testing
