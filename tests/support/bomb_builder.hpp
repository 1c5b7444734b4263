#pragma once
// Hostile inputs that claim far more than their bytes: one long name named by many entries.
// Built byte by byte, at any scale, for the regression tests, the benchmark and the fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.hpp"

namespace morvale::testing {

// The j-th name of a bomb: name_length bytes, 'n's ending in the number j.
inline std::string bomb_name(std::uint64_t j, std::uint64_t name_length) {
  const std::string digits = std::to_string(j);
  return std::string(name_length - digits.size(), 'n') + digits;
}

// A 64-bit ELF file with `entries` DT_NEEDED entries; entry i names bomb_name(i % distinct);
// every byte is mapped by one PT_LOAD segment at address 0.
inline ByteVec elf_needed_bomb(std::uint64_t entries, std::uint64_t name_length,
                               std::uint64_t distinct = 1) {
  ByteWriter w;
  w.pad_to(64);
  const std::uint64_t phoff = w.size();
  w.zeros(2 * 56);  // PT_LOAD and PT_DYNAMIC, written below
  const std::uint64_t strtab = w.size();
  w.u8(0);
  for (std::uint64_t j = 0; j < distinct; ++j) {
    w.text(bomb_name(j, name_length));
    w.u8(0);
  }
  const std::uint64_t strsz = w.size() - strtab;
  w.align(8);
  const std::uint64_t dynamic = w.size();
  for (std::uint64_t i = 0; i < entries; ++i) {
    w.u64(1);  // DT_NEEDED
    w.u64(1 + (i % distinct) * (name_length + 1));
  }
  w.u64(5);  // DT_STRTAB
  w.u64(strtab);
  w.u64(10);  // DT_STRSZ
  w.u64(strsz);
  w.u64(0);
  w.u64(0);
  const std::uint64_t end = w.size();
  auto header = [&](std::uint64_t at, std::uint32_t type, std::uint64_t offset,
                    std::uint64_t size) {
    w.patch(at, type, 4);
    w.patch(at + 4, 4, 4);  // PF_R
    w.patch(at + 8, offset, 8);
    w.patch(at + 16, offset, 8);
    w.patch(at + 24, offset, 8);
    w.patch(at + 32, size, 8);
    w.patch(at + 40, size, 8);
    w.patch(at + 48, 8, 8);
  };
  header(phoff, 1, 0, end);
  header(phoff + 56, 2, dynamic, end - dynamic);
  ByteVec& b = w.bytes();
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  for (std::size_t i = 0; i < sizeof ident; ++i) b[i] = ident[i];
  w.patch(16, 3, 2);   // ET_DYN
  w.patch(18, 62, 2);  // x86-64
  w.patch(20, 1, 4);
  w.patch(32, phoff, 8);
  w.patch(52, 64, 2);
  w.patch(54, 56, 2);
  w.patch(56, 2, 2);
  w.patch(58, 64, 2);
  return b;
}

// A 64-bit ELF file with `sections` section headers, each over its own 16 bytes and all named
// by one string of name_length bytes (with the extended numbering past 65,279 headers).
inline ByteVec elf_section_bomb(std::uint64_t sections, std::uint64_t name_length) {
  ByteWriter w;
  w.pad_to(64);
  const std::uint64_t data = w.size();
  for (std::uint64_t i = 0; i < sections; ++i) {
    w.u64(i);
    w.u64(~i);
  }
  const std::uint64_t names = w.size();
  w.u8(0);
  w.text(std::string(name_length, 's'));
  w.u8(0);
  w.align(8);
  const std::uint64_t shoff = w.size();
  const std::uint64_t count = sections + 2;  // the null header and the name table's
  auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                    std::uint64_t offset, std::uint64_t size, std::uint32_t link) {
    w.u32(name);
    w.u32(type);
    w.u64(flags);
    w.u64(0);
    w.u64(offset);
    w.u64(size);
    w.u32(link);
    w.u32(0);
    w.u64(1);
    w.u64(0);
  };
  const bool extended = count >= 0xFF00;
  header(0, 0, 0, 0, extended ? count : 0, extended ? 1 : 0);
  header(0, 3, 0, names, name_length + 2, 0);  // the section-name table, number 1
  for (std::uint64_t i = 0; i < sections; ++i) header(1, 1, 2, data + 16 * i, 16, 0);
  ByteVec& b = w.bytes();
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  for (std::size_t i = 0; i < sizeof ident; ++i) b[i] = ident[i];
  w.patch(16, 1, 2);   // ET_REL
  w.patch(18, 62, 2);  // x86-64
  w.patch(20, 1, 4);
  w.patch(40, shoff, 8);
  w.patch(52, 64, 2);
  w.patch(54, 56, 2);
  w.patch(58, 64, 2);
  w.patch(60, extended ? 0 : count, 2);
  w.patch(62, extended ? 0xFFFF : 1, 2);
  return b;
}

// A ZIP archive of `entries` stored entries of 16 bytes each whose names share a prefix of
// prefix_length bytes ("p/" then 'p's) and end in the entry's number.
inline ByteVec zip_name_bomb(std::uint64_t entries, std::uint64_t prefix_length) {
  ByteWriter w;
  for (std::uint64_t i = 0; i < entries; ++i) {
    w.u64(i);
    w.u64(~i);
  }
  const std::uint64_t cd = w.size();
  const std::string prefix = "p/" + std::string(prefix_length > 2 ? prefix_length - 2 : 0, 'p');
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::string name = prefix + std::to_string(i) + ".bin";
    w.u32(0x02014B50);
    w.zeros(6);
    w.u16(0);  // stored
    w.zeros(8);
    w.u32(16);
    w.u32(16);
    w.u16(name.size());
    w.u16(0);
    w.u16(0);
    w.zeros(8);
    w.u32(16 * i);
    w.text(name);
  }
  const std::uint64_t cd_size = w.size() - cd;
  w.u32(0x06054B50);
  w.zeros(4);
  w.u16(entries);
  w.u16(entries);
  w.u32(cd_size);
  w.u32(cd);
  w.u16(0);
  return w.bytes();
}

// A static library archive of `members` members of two bytes each, every one named by a
// 16-byte name.
inline ByteVec archive_member_bomb(std::uint64_t members) {
  ByteWriter w;
  w.text("!<arch>\n");
  for (std::uint64_t i = 0; i < members; ++i) {
    std::string name = "m" + std::to_string(i) + ".o/";
    name.resize(16, ' ');
    w.text(name);
    w.text(std::string(32, ' '));
    w.text("2         ");
    w.text("`\n");
    w.text("ab");
  }
  return w.bytes();
}

}  // namespace morvale::testing
