/*
 * Checks read_elf, elf_libraries and next_dynsym against ELF images built in memory by dynamic_elf
 * and ElfWriter, so every offset the reader reports can be compared with the offset the builder
 * chose. The parameterised tests repeat the dynamically linked case for both word sizes and both
 * byte orders, once with section headers and once stripped, where regions, entry and libraries
 * must come from load segments and dynamic tags instead. The plain tests each vary one input, such
 * as e_type, e_machine, the interpreter bytes, section names or the load segment layout, and pin
 * the label, region list or absent value that results.
 */
#include <gtest/gtest.h>

#include "support/elf_builder.hpp"
#include "detail/formats/elf_reader.hpp"
#include "detail/formats/readers.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::dynamic_elf;
using testing::DynamicElfOptions;

// One parameter set: ELF class (64-bit when is64) and byte order (big-endian when big).
struct ElfFlavour {
  bool is64;
  bool big;
};

class ElfFlavourTest : public ::testing::TestWithParam<ElfFlavour> {};

// With section headers present the region list follows the section table in order, after the ELF
// header, and entry_offset is reported as a file offset 4 bytes past where the builder put .text.
TEST_P(ElfFlavourTest, PieWithInterpreterGivesLabelsSectionsEntryAndLibraries) {
  const auto [is64, big] = GetParam();
  const auto elf = dynamic_elf({.is64 = is64, .big = big});
  const auto info = read_elf(elf.bytes);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->family, Family::Elf);
  EXPECT_EQ(info->kind_label, is64 ? "ELF 64-bit PIE executable" : "ELF 32-bit PIE executable");
  EXPECT_EQ(info->arch_label, "x86-64");
  EXPECT_EQ(info->entry_offset, elf.text_offset + 4);
  EXPECT_FALSE(info->import_table_offset.has_value());
  EXPECT_FALSE(info->product.has_value());

  // Three named undefined symbols over two needed libraries: 3 / 2 = 1 each.
  const std::vector<Library> libs{{"libc.so.6", 1}, {"libm.so.6", 1}};
  EXPECT_EQ(info->libraries, libs);
  EXPECT_EQ(info->export_count, 1u);  // main; the data object and the unnamed function do not count

  std::vector<std::pair<std::string, RegionKind>> got;
  for (const RegionSpan& r : info->regions) got.emplace_back(r.name, r.kind);
  const std::vector<std::pair<std::string, RegionKind>> want{
      {"ELF header", RegionKind::Header},  {".interp", RegionKind::ReadOnly},
      {".hash", RegionKind::ReadOnly},     {".dynsym", RegionKind::ReadOnly},
      {".dynstr", RegionKind::ReadOnly},   {".rela.dyn", RegionKind::Relocations},
      {".text", RegionKind::Code},         {".data.rel.ro", RegionKind::Data},
      {".dynamic", RegionKind::Data},      {".comment", RegionKind::Debug},
      {".zdebug_info", RegionKind::Debug}, {".shstrtab", RegionKind::Debug}};
  EXPECT_EQ(got, want);  // .bss holds no file bytes and gives no region
  // The header region spans exactly the ELF header: 64 bytes in 64-bit form, 52 in 32-bit.
  EXPECT_EQ(info->regions[0].size, is64 ? 64u : 52u);
  // Index 6 is .text and index 9 is .comment in the list above.
  EXPECT_EQ(info->regions[6].offset, elf.text_offset);
  EXPECT_EQ(info->regions[6].size, 16u);
  EXPECT_EQ(info->regions[9].offset, elf.comment_offset);
}

// The same image without section headers, read once with a SysV hash table and once with a GNU
// one: regions then come from the load segments and the counts from the dynamic tags.
TEST_P(ElfFlavourTest, StrippedSectionHeadersFallBackToLoadSegmentsAndDynamicTags) {
  const auto [is64, big] = GetParam();
  for (const auto hash : {testing::SymbolHash::Sysv, testing::SymbolHash::Gnu}) {
    const auto elf = dynamic_elf({.is64 = is64, .big = big, .strip = true, .hash = hash});
    const auto info = read_elf(elf.bytes);
    ASSERT_TRUE(info.has_value());
    const std::uint64_t n = elf.bytes.size();
    // The first segment starts at offset 0 and so overlaps the header region; the last is clipped
    // to the file, so with data_offset 0x2000 and a 0x2100-byte file its size would be 0x100.
    const std::vector<RegionSpan> want{{"ELF header", 0, is64 ? 64u : 52u, RegionKind::Header},
                                       {"LOAD segment", 0, elf.text_offset, RegionKind::ReadOnly},
                                       {"LOAD segment", elf.text_offset, 16, RegionKind::Code},
                                       {"LOAD segment", elf.data_offset, n - elf.data_offset,
                                        RegionKind::Data}};  // cut at the end
    EXPECT_EQ(info->regions, want);
    EXPECT_EQ(info->entry_offset, elf.text_offset + 4);
    const std::vector<Library> libs{{"libc.so.6", 1}, {"libm.so.6", 1}};
    EXPECT_EQ(info->libraries, libs);
    // The table's size comes from DT_HASH or DT_GNU_HASH: both give eight entries.
    EXPECT_EQ(info->export_count, 1u);
  }
}

// Runs each ElfFlavourTest for all four class and order pairs; the name generator gives suffixes
// such as Elf64Big or Elf32Little.
INSTANTIATE_TEST_SUITE_P(AllClassesAndOrders, ElfFlavourTest,
                         ::testing::Values(ElfFlavour{true, false}, ElfFlavour{true, true},
                                           ElfFlavour{false, false}, ElfFlavour{false, true}),
                         [](const auto& p) {
                           return std::string(p.param.is64 ? "Elf64" : "Elf32") +
                                  (p.param.big ? "Big" : "Little");
                         });

// For type 3 the interpreter decides between PIE executable and shared library; type 0 gives plain
// file even with an interpreter, and so does the out-of-table 0xFE00.
TEST(ElfReader, TypeTextFollowsTypeAndInterpreter) {
  struct Case {
    std::uint16_t type;
    bool interpreter;
    const char* label;
  };
  for (const Case c :
       {Case{0, true, "ELF 64-bit file"}, Case{1, false, "ELF 64-bit object file"},
        Case{2, true, "ELF 64-bit executable"}, Case{3, true, "ELF 64-bit PIE executable"},
        Case{3, false, "ELF 64-bit shared library"}, Case{4, false, "ELF 64-bit core dump"},
        Case{0xFE00, false, "ELF 64-bit file"}}) {
    // The other options keep the builder defaults, so every case here is a 64-bit image.
    const auto info = read_elf(dynamic_elf({.type = c.type, .interpreter = c.interpreter}).bytes);
    ASSERT_TRUE(info.has_value()) << c.label;
    EXPECT_EQ(info->kind_label, c.label);
  }
}

// A header-only file with chosen e_machine, and with one PT_INTERP header over chosen bytes.
ByteVec interp_elf(std::uint16_t machine, const ByteVec& path, std::uint64_t filesz_extra = 0) {
  // 64-bit little-endian image; alignment 1 makes the segment start exactly at the path, so
  // filesz_extra alone decides how far past the path the segment claims to reach.
  testing::ElfWriter e(true, false);
  const std::uint64_t at = e.add_data(path, 1);
  // The PT_INTERP header covers the path plus filesz_extra bytes; its vaddr is set equal to its
  // file offset.
  e.add_segment(3, 4, at, at, path.size() + filesz_extra);
  // e_type 3 with entry 0, so the kind label alone shows whether the reader accepted the
  // interpreter.
  return e.finish(3, machine, 0);
}

TEST(ElfReader, ArchitectureLabels) {
  // e_machine values and the labels read_elf gives them; 0 and 50 are outside its table and both
  // give unknown CPU.
  const std::vector<std::pair<std::uint16_t, std::string>> cases{
      {3, "x86"},      {8, "MIPS"},        {20, "PowerPC"},    {21, "PowerPC 64"},
      {22, "s390"},    {40, "ARM"},        {62, "x86-64"},     {183, "ARM64"},
      {243, "RISC-V"}, {258, "LoongArch"}, {0, "unknown CPU"}, {50, "unknown CPU"}};
  for (const auto& [machine, label] : cases) {
    const auto info =
        read_elf(interp_elf(machine, testing::bytes_of(std::string("/ld.so") + '\0')));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->arch_label, label) << machine;
  }
}

TEST(ElfReader, InterpreterMustBeUtf8InsideTheFile) {
  // Maps a failed read to none, so each check below is one string comparison.
  const auto label = [](const ByteVec& bytes) {
    const auto info = read_elf(bytes);
    return info ? info->kind_label : std::string("none");
  };
  EXPECT_EQ(label(interp_elf(62, testing::bytes_of(std::string("/ld.so") + '\0'))),
            "ELF 64-bit PIE executable");
  // The final byte is not part of the path, whatever it holds.
  EXPECT_EQ(label(interp_elf(62, testing::bytes_of("/ld.so\xFF"))), "ELF 64-bit PIE executable");
  // 0xC3 opens a two-byte UTF-8 sequence but 0x28 is no continuation byte, so the path is refused
  // and the file reads as a shared library.
  EXPECT_EQ(label(interp_elf(62, ByteVec{'/', 0xC3, 0x28, 'x', 0})), "ELF 64-bit shared library");
  EXPECT_EQ(label(interp_elf(62, ByteVec{'/', 0xED, 0xA0, 0x80, 0})),
            "ELF 64-bit shared library");  // surrogate
  // A well-formed two-byte sequence is accepted, so non-ASCII paths are allowed.
  EXPECT_EQ(label(interp_elf(62, ByteVec{'/', 0xC3, 0xA9, 0})), "ELF 64-bit PIE executable");
  // A path that runs past the end of the file is no interpreter.
  EXPECT_EQ(label(interp_elf(62, testing::bytes_of("/ld"), 1000)), "ELF 64-bit shared library");
}

TEST(ElfReader, LastInterpreterHeaderDecides) {
  testing::ElfWriter e(true, false);
  // Both blobs use alignment 1: good holds the 7 bytes of /ld.so and its NUL, bad holds bytes that
  // are not valid UTF-8.
  const std::uint64_t good = e.add_data(testing::bytes_of(std::string("/ld.so") + '\0'), 1);
  const std::uint64_t bad = e.add_data(ByteVec{0xFF, 0xFE, 0}, 1);
  e.add_segment(3, 4, good, good, 7);
  e.add_segment(3, 4, bad, bad, 3);
  e.add_segment(3, 4, good, good, 0);  // empty: ignored
  const auto info = read_elf(e.finish(3, 62, 0));
  ASSERT_TRUE(info.has_value());
  // The last non-empty header points at the bad bytes, so no interpreter is taken although an
  // earlier header was valid.
  EXPECT_EQ(info->kind_label, "ELF 64-bit shared library");
}

// Unless noted, every section points at the same 8 bytes of blob a, so only name, type and flags
// decide each kind.
TEST(ElfReader, SectionNamesAndEdgeCasesOfTheSectionRegions) {
  testing::ElfWriter e(true, false);
  const std::uint64_t a = e.add_data(ByteVec(32, 1));
  const std::uint64_t b = e.add_data(ByteVec(32, 2));
  e.add_section("", 1, 2, a, 8);             // unnamed: "section"
  e.add_section(".debug_line", 1, 2, a, 8);  // allocated, yet debug by name
  e.add_section(".symtab", 2, 0, a, 8);
  e.add_section(".strtab", 3, 0, a, 8);
  e.add_section(".rel.plt", 9, 2, a, 8);
  e.add_section(".Debug", 1, 2, a, 8);        // names are case-sensitive
  e.add_section(".init", 1, 6, a, 8);         // executable beats the name
  e.add_section(".empty", 1, 2, b, 0);        // no bytes
  e.add_section(".zero", 1, 2, 0, 8);         // at offset 0
  e.add_section(".tail", 1, 3, b, 1u << 20);  // cut at the end of the file
  // e_type 1 gives an object file; with no segments, libraries, exports and entry are all absent.
  auto bytes = e.finish(1, 62, 0);
  const std::uint64_t n = bytes.size();
  const auto info = read_elf(bytes);
  ASSERT_TRUE(info.has_value());
  std::vector<RegionSpan> want{
      {"ELF header", 0, 64, RegionKind::Header}, {"section", a, 8, RegionKind::ReadOnly},
      {".debug_line", a, 8, RegionKind::Debug},  {".symtab", a, 8, RegionKind::Debug},
      {".strtab", a, 8, RegionKind::Debug},      {".rel.plt", a, 8, RegionKind::Relocations},
      {".Debug", a, 8, RegionKind::ReadOnly},    {".init", a, 8, RegionKind::Code},
      {".tail", b, n - b, RegionKind::Data}};
  // .empty (size 0) and .zero (offset 0) give no region, and the .shstrtab that finish adds
  // follows the nine checked ones.
  ASSERT_EQ(info->regions.size(), want.size() + 1);
  EXPECT_EQ(std::vector<RegionSpan>(info->regions.begin(), info->regions.begin() + 9), want);
  EXPECT_EQ(info->regions.back().name, ".shstrtab");
  EXPECT_TRUE(info->libraries.empty());
  EXPECT_EQ(info->export_count, 0u);
  EXPECT_FALSE(info->entry_offset.has_value());
}

TEST(ElfReader, EntryOutsideEveryLoadSegmentIsAbsent) {
  // 0 and 0x10 lie below the only file-backed segment, which starts at 0x400000 plus at; 0x500000
  // lies far beyond its 64 bytes.
  for (const std::uint64_t entry :
       {std::uint64_t{0}, std::uint64_t{0x10}, std::uint64_t{0x400000 + 0x100000}}) {
    testing::ElfWriter e(true, false);
    const std::uint64_t at = e.add_data(ByteVec(64, 0x90));
    e.add_segment(1, 5, at, 0x400000 + at, 64);
    e.add_segment(1, 6, at, 0x800000, 0);  // memory only
    const auto info = read_elf(e.finish(2, 62, entry));
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->entry_offset.has_value()) << entry;
  }
  testing::ElfWriter e(true, false);
  const std::uint64_t at = e.add_data(ByteVec(64, 0x90));
  e.add_segment(1, 5, at, 0x400000, 64);
  e.add_segment(1, 5, 0, 0x400000, 64);  // a later overlapping header does not win
  // 0x400000 + 63 lies in both headers; the result at + 63 shows the first header is used, where
  // the second would give 63.
  const auto info = read_elf(e.finish(2, 62, 0x400000 + 63));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->entry_offset, at + 63);
}

// A symbol count the file cannot hold makes read_elf fail as a whole instead of returning partial
// results.
TEST(ElfReader, DynamicSymbolTableLongerThanItsBytesEndsTheAttempt) {
  // DT_HASH declares 8 symbols where 8 fit; 1000 cannot be read.
  EXPECT_TRUE(read_elf(dynamic_elf({.strip = true, .nchain = 8}).bytes).has_value());
  EXPECT_FALSE(read_elf(dynamic_elf({.strip = true, .nchain = 1000}).bytes).has_value());
  // 0xFFFFFFFF entries of 16 bytes do not fit in 32 bits; the read still fails.
  EXPECT_FALSE(read_elf(dynamic_elf({.is64 = false, .strip = true, .nchain = 0xFFFFFFFF}).bytes)
                   .has_value());
  // Without a hash table the count is unknown and no symbol is read.
  const auto none = read_elf(dynamic_elf({.strip = true, .hash = testing::SymbolHash::None}).bytes);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->export_count, 0u);
  // Needed names still come from the dynamic section, each with the minimum count of 1.
  const std::vector<Library> libs{{"libc.so.6", 1}, {"libm.so.6", 1}};
  EXPECT_EQ(none->libraries, libs);
}

// elf_libraries splits the undefined count evenly over the names, drops the remainder and never
// goes below 1: 10 over three names gives 3 each, 0 over two gives 1 each, and no names give no
// libraries.
TEST(ElfLibraries, SpreadsUndefinedCountOverNeededNames) {
  struct Case {
    std::vector<std::string> names;
    std::uint32_t undefined;
    std::vector<std::uint32_t> counts;
  };
  const std::vector<Case> cases{{{"a", "b"}, 3, {1, 1}},
                                {{"a", "b"}, 0, {1, 1}},
                                {{"a", "b", "c"}, 10, {3, 3, 3}},
                                {{"a"}, 0xFFFFFFFF, {0xFFFFFFFF}},
                                {{}, 10, {}}};
  for (const Case& c : cases) {
    const std::vector<std::string_view> names(c.names.begin(), c.names.end());
    const auto libs = elf_libraries(names, c.undefined);
    ASSERT_EQ(libs.size(), c.names.size());
    for (std::size_t i = 0; i < libs.size(); ++i) {
      EXPECT_EQ(libs[i].name, c.names[i]);
      EXPECT_EQ(libs[i].count, c.counts[i]);
    }
  }
}

// Reads two symbols in both entry layouts, 24 bytes in 64-bit form and 16 in 32-bit, with pos
// moved past each entry read.
TEST(NextDynsym, ReadsBothLayoutsAndStopsAtTheTableEnd) {
  for (const bool is64 : {false, true}) {
    for (const bool big : {false, true}) {
      const ByteVec table =
          testing::elf_symbols(is64, big, {{0x01020304, 0x12, 0xFFF1}, {7, 0x21, 3}});
      const auto order = big ? ByteOrder::Big : ByteOrder::Little;
      std::uint64_t pos = 0;
      const auto a = next_dynsym(table, pos, is64, order);
      ASSERT_TRUE(a.has_value());
      EXPECT_EQ(a->name, 0x01020304u);
      EXPECT_EQ(a->info, 0x12u);
      EXPECT_EQ(a->shndx, 0xFFF1u);
      EXPECT_EQ(pos, is64 ? 24u : 16u);
      const auto b = next_dynsym(table, pos, is64, order);
      ASSERT_TRUE(b.has_value());
      EXPECT_EQ(b->name, 7u);
      EXPECT_EQ(b->shndx, 3u);
      // pos now sits at the table's end, so a third read fails.
      EXPECT_FALSE(next_dynsym(table, pos, is64, order).has_value());
      // With the last byte cut off, the second entry is one byte short and must not be read.
      const std::span<const std::uint8_t> cut(table.data(), table.size() - 1);
      pos = is64 ? 24 : 16;
      EXPECT_FALSE(next_dynsym(cut, pos, is64, order).has_value());
      // A position near the top of the 64-bit range checks that pos plus the entry size cannot
      // wrap round to a small offset.
      pos = ~std::uint64_t{0} - 3;
      EXPECT_FALSE(next_dynsym(table, pos, is64, order).has_value());
    }
  }
}

}  // namespace
}  // namespace morvale::analysis
