/*
 * Feeds read_elf spoiled and truncated copies of the dynamic ELF fixture. One test patches single
 * header or table fields, located through the 64-bit little-endian layout with 64-byte section and
 * 56-byte program headers, and expects rejection; another removes optional parts and expects a
 * reduced result. A sweep over class, byte order and strip cuts and corrupts the image and
 * requires every accepted result to keep its regions inside the file, and the last tests bound
 * name lengths at 4096 bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/elf_builder.hpp"
#include "detail/formats/readers.hpp"
#include "support/sweep.hpp"
#include "support/analysis_invariants.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;

using testing::get_le;
using testing::put_le;

// Field positions in the 64-bit little-endian fixture.
constexpr std::uint64_t PHOFF = 32, SHOFF = 40, PHENTSIZE = 54, PHNUM = 56, SHENTSIZE = 58,
                        SHNUM = 60, SHSTRNDX = 62;
// Takes e_shoff from the header and steps 64 bytes per entry, so it fits only the 64-bit fixture.
std::uint64_t section_header(const ByteVec& b, std::uint64_t index) {
  return get_le(b, SHOFF, 8) + 64 * index;
}
std::uint64_t program_header(const ByteVec& b, std::uint64_t index) {
  return get_le(b, PHOFF, 8) + 56 * index;
}

// Each case copies the good image and changes one thing. Inside a section header 24 is sh_offset,
// 32 sh_size and 56 sh_entsize; inside a program header 8 is p_offset.
TEST(ElfMalformed, InconsistentTablesAreNotElf) {
  const ByteVec good = testing::dynamic_elf({}).bytes;
  ASSERT_TRUE(read_elf(good).has_value());
  struct Case {
    const char* what;
    std::function<void(ByteVec&)> spoil;
  };
  const std::vector<Case> cases{
      {"cut inside the header", [](ByteVec& b) { b.resize(40); }},
      {"unknown class", [](ByteVec& b) { b[4] = 3; }},
      {"unknown byte order", [](ByteVec& b) { b[5] = 0; }},
      {"section table past the end", [](ByteVec& b) { put_le(b, SHOFF, b.size() - 10, 8); }},
      {"section table offset that wraps",
       [](ByteVec& b) { put_le(b, SHOFF, ~std::uint64_t{0} - 8, 8); }},
      {"section entry size of the other class", [](ByteVec& b) { put_le(b, SHENTSIZE, 40, 2); }},
      {"program table past the end", [](ByteVec& b) { put_le(b, PHOFF, b.size() - 8, 8); }},
      {"program entry size of the other class", [](ByteVec& b) { put_le(b, PHENTSIZE, 32, 2); }},
      {"program count beyond the file", [](ByteVec& b) { put_le(b, PHNUM, 0xFFFE, 2); }},
      {"extended section count that overflows",
       [](ByteVec& b) {
         // A zero e_shnum takes the count from section 0's sh_size; 2^60 entries of 64 bytes is
         // 2^66, which overflows 64 bits.
         put_le(b, SHNUM, 0, 2);
         put_le(b, get_le(b, SHOFF, 8) + 32, std::uint64_t{1} << 60, 8);
       }},
      {"name table outside the file",
       [](ByteVec& b) {
         put_le(b, section_header(b, get_le(b, SHSTRNDX, 2)) + 24, b.size() + 100, 8);
       }},
      {"dynamic segment outside the file",
       [](ByteVec& b) { put_le(b, program_header(b, 4) + 8, b.size(), 8); }},
      {"needed name outside its string table",
       [](ByteVec& b) {
         // Program header 4 is the dynamic segment; the tag at index 3, 16 bytes per tag, is
         // DT_STRSZ, and +8 is its value.
         const std::uint64_t dynamic = get_le(b, program_header(b, 4) + 8, 8);
         put_le(b, dynamic + 3 * 16 + 8, 1, 8);  // DT_STRSZ of 1: "libc.so.6" is not inside
       }},
      {"symbol entry size that does not match",
       [](ByteVec& b) { put_le(b, section_header(b, 3) + 56, 16, 8); }},
      {"symbol table past the end",
       [](ByteVec& b) { put_le(b, section_header(b, 3) + 24, b.size() + 1, 8); }},
      {"symbol table longer than the file",
       [](ByteVec& b) { put_le(b, section_header(b, 3) + 32, 24 * 100000, 8); }},
  };
  for (const Case& c : cases) {
    ByteVec b = good;
    c.spoil(b);
    EXPECT_FALSE(read_elf(b).has_value()) << c.what;
  }
}

TEST(ElfMalformed, MissingOptionalPartsStillRead) {
  const ByteVec good = testing::dynamic_elf({}).bytes;
  ByteVec no_names = good;
  put_le(no_names, SHSTRNDX, 0, 2);  // no name table: every section is "section"
  const auto info = read_elf(no_names);
  ASSERT_TRUE(info.has_value());
  ASSERT_GT(info->regions.size(), 1u);
  for (std::size_t i = 1; i < info->regions.size(); ++i)
    EXPECT_EQ(info->regions[i].name, "section");

  // As in a separate debug file: the dynamic segment keeps its address but has no file bytes.
  ByteVec debug_file = good;
  // p_offset past the end and p_filesz (at 32) zero: the needed list comes out empty, while the
  // intact section headers still give one export.
  put_le(debug_file, program_header(debug_file, 4) + 8, debug_file.size() + 0x1000, 8);
  put_le(debug_file, program_header(debug_file, 4) + 32, 0, 8);
  const auto debug = read_elf(debug_file);
  ASSERT_TRUE(debug.has_value());
  EXPECT_TRUE(debug->libraries.empty());
  EXPECT_EQ(debug->export_count, 1u);

  ByteVec no_sections = good;
  // A zero e_shoff means no section table, so the regions come from the program headers.
  put_le(no_sections, SHOFF, 0, 8);
  const auto segments = read_elf(no_sections);
  ASSERT_TRUE(segments.has_value());
  EXPECT_EQ(segments->regions[1].name, "LOAD segment");
  EXPECT_EQ(segments->export_count, 1u);  // the table now comes from the dynamic tags
}

// Eight combinations; check_regions_inside returns an empty string when every region fits in
// b.size(), and a rejected input passes as long as read_elf returns nothing.
TEST(ElfMalformed, CutAndCorruptedFilesNeverReadOutside) {
  for (const bool is64 : {true, false}) {
    for (const bool big : {false, true}) {
      for (const bool strip : {false, true}) {
        const ByteVec good = testing::dynamic_elf({.is64 = is64, .big = big, .strip = strip}).bytes;
        const auto check = [](const ByteVec& b) {
          if (const auto info = read_elf(b)) {
            EXPECT_EQ(testing::check_regions_inside(info->regions, b.size()), "");
          }
        };
        testing::for_each_cut(good, {}, check);
        // Deterministic corruption: each byte in turn set to values that stress sizes and offsets.
        testing::for_each_corruption(good, {.values = {0x00, 0x7F, 0xFF}}, check);
      }
    }
  }
}

}  // namespace
}  // namespace morvale::analysis
namespace morvale::analysis {
namespace {

// A 4097-byte section name only falls back to the generic "section"; the file is still read.
TEST(ElfMalformed, OverlongNamesAreBounded) {
  // Section names up to 4096 bytes are kept; a longer one counts as not found.
  testing::ElfWriter e(true, false);
  const std::uint64_t at = e.add_data(ByteVec(16, 1));
  e.add_section(std::string(4096, 'k'), 1, 2, at, 8);
  e.add_section(std::string(4097, 'x'), 1, 2, at, 8);
  const auto info = read_elf(e.finish(1, 62, 0));
  ASSERT_TRUE(info.has_value());
  ASSERT_GE(info->regions.size(), 3u);
  EXPECT_EQ(info->regions[1].name, std::string(4096, 'k'));
  EXPECT_EQ(info->regions[2].name, "section");

  // Many sections may share one name without each costing a scan of the table.
  testing::ElfWriter many(true, false);
  const std::uint64_t data = many.add_data(ByteVec(16, 1));
  for (int i = 0; i < 2000; ++i) many.add_section(".same", 1, 2, data, 8);
  const auto shared = read_elf(many.finish(1, 62, 0));
  ASSERT_TRUE(shared.has_value());
  // The 2000 sections plus two further regions; the middle one still carries the shared name.
  EXPECT_EQ(shared->regions.size(), 2002u);
  EXPECT_EQ(shared->regions[1000].name, ".same");
}

// Here the limit is fatal: a 4097-byte DT_NEEDED name rejects the whole file. The load segment
// maps offset 0 at address 0, so str_at is both the DT_STRTAB address and the file offset.
TEST(ElfMalformed, OverlongNeededNameIsNotElf) {
  for (const std::size_t length : {std::size_t{4096}, std::size_t{4097}}) {
    testing::ElfWriter e(true, false);
    const std::string strings = std::string(1, '\0') + std::string(length, 'l') + '\0';
    const std::uint64_t str_at = e.add_data(testing::bytes_of(strings), 1);
    const ByteVec dynamic =
        testing::elf_dynamic(true, false, {{1, 1}, {5, str_at}, {10, strings.size()}});
    const std::uint64_t dyn_at = e.add_data(dynamic);
    e.add_segment(1, 4, 0, 0, dyn_at + dynamic.size());
    e.add_segment(2, 6, dyn_at, dyn_at, dynamic.size());
    const auto info = read_elf(e.finish(3, 62, 0));
    EXPECT_EQ(info.has_value(), length == 4096) << length;
    if (info) {
      ASSERT_EQ(info->libraries.size(), 1u);
      EXPECT_EQ(info->libraries[0].name.size(), 4096u);
    }
  }
}

}  // namespace
}  // namespace morvale::analysis
