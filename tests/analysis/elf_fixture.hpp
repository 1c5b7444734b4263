/*
 * Builds a small dynamically linked ELF image for tests with ElfWriter, in either class and byte
 * order. dynamic_elf first lays out the data blocks, each add_data call returning its file offset,
 * then describes the same blocks twice, as section headers and as program headers, before finish
 * writes the file header with type, machine, entry and the strip choice. Dynamic tags and segment
 * addresses are block offsets plus ELF_BASE, so address and offset differ by a constant.
 * DynamicElf hands back the bytes with the offsets of the code, data and comment blocks.
 */
#pragma once
// A small dynamically linked ELF file, built byte by byte, in any class and byte order.
#include "analysis/exe_images.hpp"

namespace morvale::testimg {

enum class SymbolHash { Sysv, Gnu, None };

struct DynamicElfOptions {
  bool is64 = true;
  bool big = false;
  std::uint16_t type = 3;  // ET_DYN
  bool interpreter = true;
  bool strip = false;  // leave out the section headers
  SymbolHash hash = SymbolHash::Sysv;
  // Only the declared count changes; the SysV table written below always holds one bucket and
  // eight chain words.
  std::uint32_t nchain = 8;  // the DT_HASH symbol count
};

struct DynamicElf {
  ByteVec bytes;
  std::uint64_t text_offset = 0, data_offset = 0, comment_offset = 0;
};

inline constexpr std::uint64_t ELF_BASE = 0x400000;

// Two needed libraries; among eight dynamic symbols three named undefined ones, one exported
// function, one data object, an unnamed undefined one and an unnamed defined function.
inline DynamicElf dynamic_elf(const DynamicElfOptions& o) {
  ElfWriter e(o.is64, o.big);
  const bool w = o.is64;
  DynamicElf out;
  const ByteVec interp = bytes_of(std::string("/lib64/ld-linux-x86-64.so.2") + '\0');
  // Offsets into this table: the libraries at 1 and 11, then puts 21, printf 26, malloc 33, main
  // 40 and table 45; the explicit length 51 keeps the embedded NULs.
  const std::string dynstr = std::string("\0libc.so.6\0libm.so.6\0puts\0printf\0malloc\0main\0table\0", 51);
  const std::uint64_t interp_at = e.add_data(interp, 1);

  Writer hash(o.big);
  if (o.hash == SymbolHash::Sysv) {
    hash.u32(1);
    hash.u32(o.nchain);
    for (int i = 0; i < 9; ++i) hash.u32(0);
  } else if (o.hash == SymbolHash::Gnu) {
    hash.u32(1);  // nbuckets
    hash.u32(1);  // symoffset
    hash.u32(1);  // bloom words
    // The bloom shift, followed by one bloom word of the class's word size.
    hash.u32(6);
    hash.word(0, w);
    hash.u32(1);                                          // bucket 0 starts at symbol 1
    for (int i = 1; i < 7; ++i) hash.u32(0x1000u * i);   // even: chain goes on
    hash.u32(0x7001);                                     // odd: symbol 7 ends it
  }
  const std::uint64_t hash_at = e.add_data(hash.bytes());
  // Each entry is name offset, info and section index; 0x12 marks a global function and 0x11 a
  // global object, index 0 means undefined, and 6 and 7 are .text and .data.rel.ro in the section
  // order below.
  const std::uint64_t dynsym_at = e.add_data(elf_symbols(w, o.big,
                                                         {{0, 0, 0},
                                                          {21, 0x12, 0},
                                                          {26, 0x12, 0},
                                                          {33, 0x12, 0},
                                                          {0, 0x12, 0},
                                                          {40, 0x12, 6},
                                                          {45, 0x11, 7},
                                                          {0, 0x12, 6}}));
  const std::uint64_t dynsym_size = 8 * (w ? 24 : 16);
  const std::uint64_t dynstr_at = e.add_data(bytes_of(dynstr), 1);
  const std::uint64_t rela_at = e.add_data(ByteVec(24, 0));
  out.text_offset = e.add_data(ByteVec(16, 0x90), 16);
  out.data_offset = e.add_data(ByteVec(16, 0xAB));
  // DT_NEEDED (1) twice, then DT_STRTAB, DT_STRSZ, DT_SYMTAB and DT_SYMENT; a hash tag is added
  // only for its option, so SymbolHash::None leaves an empty .hash block and no tag.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tags{{1, 1},
                                                            {1, 11},
                                                            {5, ELF_BASE + dynstr_at},
                                                            {10, dynstr.size()},
                                                            {6, ELF_BASE + dynsym_at},
                                                            {11, w ? 24 : 16}};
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
  // Type 8 holds no file bytes, so this section may start past the last block and reach beyond the
  // file.
  e.add_section(".bss", 8, 3, zdebug_at + 8, 0x100);
  e.add_section(".comment", 1, 0, out.comment_offset, 10);
  e.add_section(".zdebug_info", 1, 0, zdebug_at, 8);

  // With the interpreter, the PT_DYNAMIC header is the fifth program header; without it, the
  // fourth.
  if (o.interpreter) e.add_segment(3, 4, interp_at, ELF_BASE + interp_at, interp.size());
  e.add_segment(1, 4, 0, ELF_BASE, out.text_offset);                          // headers and tables
  e.add_segment(1, 5, out.text_offset, ELF_BASE + out.text_offset, 16);       // code
  e.add_segment(1, 6, out.data_offset, ELF_BASE + out.data_offset, 0x10000);  // data, past the end
  e.add_segment(2, 6, dynamic_at, ELF_BASE + dynamic_at, dynamic.size());
  // The entry point lies 4 bytes into the code block.
  out.bytes = e.finish(o.type, 62, ELF_BASE + out.text_offset + 4, o.strip);
  return out;
}

}  // namespace morvale::testimg
