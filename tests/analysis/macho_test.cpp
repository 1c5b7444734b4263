/*
 * Checks what read_macho_file reports for well-formed images built with MachoWriter and macho_exe,
 * in 32 and 64 bits and in both byte orders. It covers the regions and their kinds, the
 * architecture and file-type labels, an entry point taken from a main-entry command or a thread
 * state, libraries counted from binds or taken from linked paths, and the export count. macho_arch
 * and macho_libraries are also checked directly.
 */
#include <gtest/gtest.h>

#include "detail/exe/macho_parser.hpp"
#include "detail/formats/macho_reader.hpp"
#include "detail/formats/readers.hpp"
#include "support/macho_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::MachoWriter;

// sizeofcmds sits at header offset 20, in the image's byte order. The header region spans the
// fixed header plus all the load commands.
std::uint64_t sizeofcmds(const ByteVec& b, bool big) {
  return big ? (std::uint64_t{b[20]} << 24 | std::uint64_t{b[21]} << 16 |
                std::uint64_t{b[22]} << 8 | b[23])
             : (std::uint64_t{b[23]} << 24 | std::uint64_t{b[22]} << 16 |
                std::uint64_t{b[21]} << 8 | b[20]);
}

struct MachoFlavour {
  bool is64;
  bool big;
  std::uint32_t cputype;
  const char* arch;
};

class MachoFlavourTest : public ::testing::TestWithParam<MachoFlavour> {};

TEST_P(MachoFlavourTest, ExecutableGivesRegionsEntryImportsAndExports) {
  const MachoFlavour f = GetParam();
  const ByteVec b = testing::macho_exe({.is64 = f.is64, .big = f.big, .cputype = f.cputype});
  const auto info = read_macho_file(b);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->family, Family::MachO);
  EXPECT_EQ(info->kind_label, f.is64 ? "Mach-O 64-bit executable" : "Mach-O 32-bit executable");
  EXPECT_EQ(info->arch_label, f.arch);
  // The 32-bit header is 28 bytes and the 64-bit one 32, so the header region's length depends on
  // the flavour.
  const std::uint64_t header = (f.is64 ? 32 : 28) + sizeofcmds(b, f.big);
  // __PAGEZERO is never a region, even with file bytes; zero-fill sections hold none.
  const std::vector<RegionSpan> want{{"Mach-O header", 0, header, RegionKind::Header},
                                     {"__TEXT,__text", 0x800, 0x40, RegionKind::Code},
                                     {"__TEXT,__cstring", 0x900, 0x20, RegionKind::ReadOnly},
                                     {"__TEXT,__const", 0xA00, 0x10, RegionKind::ReadOnly},
                                     {"__DATA_CONST,__got", 0x2000, 0x10, RegionKind::Data},
                                     {"__DATA,__data", 0x3000, 0x20, RegionKind::Data},
                                     {"__DWARF,__debug_info", 0x4000, 0x100, RegionKind::Debug},
                                     {"__LINKEDIT", 0x5000, 0x400, RegionKind::Debug}};
  EXPECT_EQ(info->regions, want);
  // 0x810 lies 0x10 bytes into __text, which starts at file offset 0x800.
  EXPECT_EQ(info->entry_offset, 0x810u);
  // Binds and lazy binds, one per bind action; weak binds and special ordinals add nothing.
  const std::vector<Library> libs{{"libSystem.B.dylib", 3}, {"libfoo.dylib", 2}};
  // libbar.dylib is linked but has no bind actions, so it does not appear here; it does appear at
  // 611, where there is no binding information.
  EXPECT_EQ(info->libraries, libs);
  EXPECT_EQ(info->export_count, 3u);
  EXPECT_FALSE(info->import_table_offset.has_value());
}

INSTANTIATE_TEST_SUITE_P(Flavours, MachoFlavourTest,
                         ::testing::Values(MachoFlavour{true, false, 0x01000007, "x86-64"},
                                           MachoFlavour{true, false, 0x0100000C, "ARM64"},
                                           MachoFlavour{true, true, 0x01000012, "PowerPC 64"},
                                           MachoFlavour{false, true, 18, "PowerPC"},
                                           MachoFlavour{false, false, 7, "x86"}),
                         [](const auto& p) {
                           // Test names combine width, byte order and index; the index tells apart
                           // the two 64-bit little-endian flavours.
                           return std::string(p.param.is64 ? "Macho64" : "Macho32") +
                                  (p.param.big ? "Big" : "Little") + std::to_string(p.index);
                         });

TEST(MachoReader, LabelsByCpuAndFileType) {
  // Only the listed CPU values get names. 0x2000007 and 0 both fall to "unknown CPU".
  for (const auto& [cpu, arch] :
       std::vector<std::pair<std::uint32_t, std::string>>{{7, "x86"},
                                                          {0x1000007, "x86-64"},
                                                          {12, "ARM"},
                                                          {0x100000C, "ARM64"},
                                                          {0x200000C, "ARM64_32"},
                                                          {18, "PowerPC"},
                                                          {0x1000012, "PowerPC 64"},
                                                          {0x2000007, "unknown CPU"},
                                                          {0, "unknown CPU"}}) {
    EXPECT_EQ(macho_arch(cpu), arch);
  }
  // Any file type without its own label, such as 3, 9 or 12, shows as "file".
  for (const auto& [type, text] :
       std::vector<std::pair<std::uint32_t, std::string>>{{1, "object file"},
                                                          {2, "executable"},
                                                          {3, "file"},
                                                          {4, "file"},
                                                          {5, "file"},
                                                          {6, "dynamic library"},
                                                          {7, "dynamic linker"},
                                                          {8, "bundle"},
                                                          {9, "file"},
                                                          {10, "file"},
                                                          {11, "kernel extension"},
                                                          {12, "file"}}) {
    const auto info = read_macho_file(testing::macho_exe({.filetype = type}));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind_label, "Mach-O 64-bit " + text);
  }
}

TEST(MachoReader, LibraryWithoutBindingInformationListsLinkedLibraries) {
  // Without dyld info the libraries come from the linked paths, each with count 0, and no exports
  // are counted.
  const auto info = read_macho_file(testing::macho_exe({.filetype = 6, .dyld_info = false}));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->kind_label, "Mach-O 64-bit dynamic library");
  const std::vector<Library> libs{
      {"libSystem.B.dylib", 0}, {"libfoo.dylib", 0}, {"libbar.dylib", 0}};
  EXPECT_EQ(info->libraries, libs);  // no "self" placeholder
  EXPECT_EQ(info->export_count, 0u);
}

TEST(MachoLibraries, SkipsSelfAndKeepsDuplicates) {
  const std::vector<std::string_view> paths{"self",       "/usr/lib/libSystem.B.dylib",
                                            "libz.dylib", "/opt/x/libz.dylib",
                                            "/dir/self",  "/trailing/"};
  const std::vector<Library> want{
      {"libSystem.B.dylib", 0}, {"libz.dylib", 0}, {"libz.dylib", 0}, {"self", 0}, {"", 0}};
  // Each path is cut to its last component, so "/opt/x/libz.dylib" and "libz.dylib" both give
  // "libz.dylib" and both stay, in order. Only an exact "self" is dropped, "/dir/self" becomes
  // "self", and "/trailing/" gives an empty name.
  EXPECT_EQ(macho_libraries(paths), want);
}

// An image with __TEXT at vmaddr 0x1000 and an entry given by a thread state, behind a state
// of another flavour in the same command.
ByteVec thread_image(bool is64, bool big, std::uint32_t cputype, std::uint32_t flavor,
                     std::uint64_t pc_at, std::uint64_t pc, std::uint32_t words) {
  // The body holds a first state of flavour 0x99 with 2 words (8 bytes), then the requested
  // flavour and its word count. The program counter is written pc_at bytes into that second state,
  // 8 bytes wide in 64 bits and 4 in 32.
  testing::ByteWriter body(big);
  body.u32(0x99);
  body.u32(2);
  body.u64(0);
  body.u32(flavor);
  body.u32(words);
  const std::uint64_t state = body.size();
  body.pad_to(state + 4 * std::uint64_t{words});
  body.patch(state + pc_at, pc, is64 ? 8 : 4);
  // The body is cut back to the declared state length in case the patch wrote past it, as in the
  // short case below.
  body.bytes().resize(state + 4 * std::uint64_t{words});
  MachoWriter m(is64, big);
  // __TEXT maps file offset 0 at vmaddr 0x1000, so a program counter of 0x1234 lands at file
  // offset 0x234.
  m.segment("__TEXT", 0x1000, 0x2000, 0, 0x1000, {{"__text", 0x100, 0x200, 0x80000400}});
  m.command(0x5, body.bytes());
  return m.finish(cputype, 2, 0x1000);
}

TEST(MachoReader, EntryFromThreadStateOfEachProcessor) {
  struct Case {
    bool is64, big;
    std::uint32_t cputype, flavor;
    std::uint64_t pc_at;
    std::uint32_t words;
  };
  // pc_at and words differ for each processor; the two big-endian PowerPC states keep the counter
  // in their first bytes.
  for (const Case c : {Case{false, false, 7, 1, 40, 16}, Case{true, false, 0x1000007, 4, 128, 42},
                       Case{false, false, 12, 1, 60, 17}, Case{true, false, 0x100000C, 6, 256, 68},
                       Case{false, true, 18, 1, 0, 40}, Case{true, true, 0x1000012, 5, 0, 76}}) {
    const auto info =
        read_macho_file(thread_image(c.is64, c.big, c.cputype, c.flavor, c.pc_at, 0x1234, c.words));
    ASSERT_TRUE(info.has_value()) << c.cputype;
    EXPECT_EQ(info->entry_offset, 0x234u) << c.cputype;
  }
  // A state too short to hold the program counter gives no entry.
  const auto cut = read_macho_file(thread_image(true, false, 0x1000007, 4, 0, 0x1234, 8));
  ASSERT_TRUE(cut.has_value());
  EXPECT_FALSE(cut->entry_offset.has_value());
}

TEST(MachoReader, EntryPastTheFileSizeOfItsSegmentIsAbsent) {
  MachoWriter m(true, false);
  m.segment("__TEXT", 0x1000, 0x4000, 0, 0x1000, {{"__text", 0x100, 0x200, 0x80000400}});
  // With __TEXT at file offset 0, the entry 0x2000 lies within the segment's 0x4000 memory size
  // but past its 0x1000 file size.
  m.main_entry(0x2000);  // inside vmsize, past filesize
  const auto info = read_macho_file(m.finish(0x1000007, 2, 0x1000));
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->entry_offset.has_value());

  MachoWriter none(true, false);
  none.main_entry(0x10);  // no segments at all
  const auto bare = read_macho_file(none.finish(0x1000007, 2, 0x100));
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->entry_offset.has_value());
  // Without segments, only the header region remains.
  EXPECT_EQ(bare->regions.size(), 1u);
}

// A segment whose only section is zero-fill stands as a region itself, and an unnamed one keeps
// its empty name. Segments with no file bytes, or starting past the 0x800-byte image, give no
// region. __TAIL,__x at 0x790 is cut at the image's end, leaving 0x70 bytes.
TEST(MachoReader, SegmentsWithoutUsableSectionsBecomeSegmentRegions) {
  MachoWriter m(true, false);
  m.segment("__DATA_DIRTY", 0x1000, 0x1000, 0x400, 0x200,
            {{"__bss", 0x100, 0x500, 0x1}});            // only zero-fill
  m.segment("", 0x2000, 0x1000, 0x600, 0x100);          // unnamed
  m.segment("__EMPTY", 0x3000, 0x1000, 0x700, 0);       // no file bytes
  m.segment("__FAR", 0x4000, 0x1000, 0x100000, 0x100);  // past the end
  m.segment("__TAIL", 0x5000, 0x1000, 0x780, 0x1000,
            {{"__x", 0x1000, 0x790, 0}});  // cut at the end
  const ByteVec b = m.finish(0x1000007, 1, 0x800);
  const auto info = read_macho_file(b);
  ASSERT_TRUE(info.has_value());
  const std::vector<RegionSpan> want{
      {"Mach-O header", 0, 32 + sizeofcmds(b, false), RegionKind::Header},
      {"__DATA_DIRTY", 0x400, 0x200, RegionKind::Data},
      {"", 0x600, 0x100, RegionKind::Data},
      {"__TAIL,__x", 0x790, 0x70, RegionKind::ReadOnly}};
  EXPECT_EQ(info->regions, want);
}

TEST(MachoReader, SectionsThatDoNotFitTheirCommandFallBackToTheSegment) {
  MachoWriter m(true, false);
  // In a 64-bit segment command body, the name starts at 0, the file offset at 32, the file size
  // at 40 and the section count at 56. 64 bytes leave room for none of the five sections declared.
  ByteVec body(64, 0);  // a segment command body: name, addresses, sizes ...
  const std::string name = "__TEXT";
  std::copy(name.begin(), name.end(), body.begin());
  body[32] = 0x00;  // fileoff 0x100 (little endian at body offset 32)
  body[33] = 0x01;
  body[40] = 0x80;  // filesize 0x80
  body[56] = 5;     // five sections declared, none present
  m.command(0x19, body);
  const auto info = read_macho_file(m.finish(0x1000007, 2, 0x400));
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->regions.size(), 2u);
  EXPECT_EQ(info->regions[1], (RegionSpan{"__TEXT", 0x100, 0x80, RegionKind::Data}));
}

TEST(MachoReader, NamesAreLossyUtf8WithoutTrailingZeros) {
  MachoWriter m(true, false);
  // Trailing zero bytes of the name are dropped, but the inner zero stays. The invalid 0xFF
  // becomes the three-byte U+FFFD, so 6 bytes become 8.
  m.segment(std::string("__T\xFF\0X", 6), 0x1000, 0x1000, 0x100, 0x80);
  const auto info = read_macho_file(m.finish(0x1000007, 2, 0x400));
  ASSERT_TRUE(info.has_value());
  ASSERT_EQ(info->regions.size(), 2u);
  EXPECT_EQ(info->regions[1].name, std::string("__T\xEF\xBF\xBD\0X", 8));
}

}  // namespace
}  // namespace morvale::analysis
