/*
 * Checks how read_static_archive splits Unix `ar` archives into regions, using byte images from
 * ArchiveBuilder. The first region is always the 8-byte magic, and each member region spans its
 * 60-byte header plus its data, so a member's size is 60 plus its data length. The tests cover
 * member spacing and padding, the special GNU and BSD member names, name trimming, parsing of the
 * size field, malformed or truncated headers, a real system library if one is present, and every
 * cut and one-byte corruption of a small archive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "detail/formats/readers.hpp"
#include "support/archive_builder.hpp"
#include "support/sweep.hpp"
#include "support/analysis_invariants.hpp"

namespace morvale::analysis {
namespace {

using namespace std::string_view_literals;
using testing::ArchiveBuilder;
using testing::ByteVec;
// Used only to recognise a real library by its first 8 bytes.
constexpr std::string_view MAGIC = testing::ARCHIVE_MAGIC;

RegionSpan span(std::string name, std::uint64_t offset, std::uint64_t size, RegionKind kind) {
  return RegionSpan{std::move(name), offset, size, kind};
}

TEST(StaticArchive, MagicAloneIsTheArchiveHeader) {
  const ByteVec bytes = ArchiveBuilder{}.bytes();
  const StructureInfo info = read_static_archive(bytes);
  EXPECT_EQ(info.family, Family::Archive);
  EXPECT_EQ(info.kind_label, "static library archive");
  // With no members, the magic is the only region and no architecture or library is reported.
  EXPECT_EQ(info.regions, (std::vector{span("archive header", 0, 8, RegionKind::Header)}));
  EXPECT_TRUE(info.arch_label.empty());
  EXPECT_TRUE(info.libraries.empty());
}

TEST(StaticArchive, EvenMemberIsFollowedDirectlyByTheNextHeader) {
  const ByteVec bytes =
      ArchiveBuilder{}.member("foo.o/", "10", "0123456789").member("bar.o/", "4", "abcd").bytes();
  const StructureInfo info = read_static_archive(bytes);
  // foo.o holds 10 data bytes after its 60-byte header, so its region is 70 bytes long and bar.o's
  // header starts at 8 + 70 = 78.
  EXPECT_EQ(info.regions, (std::vector{span("archive header", 0, 8, RegionKind::Header),
                                       span("foo.o", 8, 70, RegionKind::Code),
                                       span("bar.o", 78, 64, RegionKind::Code)}));
}

// The 11 data bytes make an odd length, so one padding byte follows the data: foo.o ends at 8 + 71
// = 79, and that byte is skipped rather than counted in the region.
TEST(StaticArchive, OddMemberSkipsOnePaddingByte) {
  const ByteVec bytes = ArchiveBuilder{}
                            .member("foo.o/", "11", "0123456789A")
                            .raw("\n")
                            .member("bar.o/", "2", "xy")
                            .bytes();
  // The padding byte lies at 79; the next header starts at 80.
  ASSERT_EQ(bytes[79], '\n');
  const StructureInfo info = read_static_archive(bytes);
  ASSERT_EQ(info.regions.size(), 3u);
  EXPECT_EQ(info.regions[1], span("foo.o", 8, 71, RegionKind::Code));
  EXPECT_EQ(info.regions[2], span("bar.o", 80, 62, RegionKind::Code));
}

TEST(StaticArchive, GnuArchiveNamesTheSymbolAndLongNameTables) {
  const ByteVec bytes = ArchiveBuilder{}
                            .member("/", "\0\0\0\0"sv)
                            .member("//", "a_very_long_member_name.o/\n")
                            .member("/0", "code")
                            .member("short.o/", "code!")
                            .bytes();
  const StructureInfo info = read_static_archive(bytes);
  ASSERT_EQ(info.regions.size(), 5u);
  // The GNU name "/" is reported as "symbol table": 60 + 4 = 64 bytes at 8.
  EXPECT_EQ(info.regions[1], span("symbol table", 8, 64, RegionKind::Debug));
  // The "//" long-name table is also labelled "symbol table"; its 27 bytes are odd, so the next
  // header sits at 72 + 87 + 1 = 160.
  EXPECT_EQ(info.regions[2], span("symbol table", 72, 87, RegionKind::Debug));
  // A "/0" reference into the long-name table is not resolved and shows as "member".
  EXPECT_EQ(info.regions[3], span("member", 160, 64, RegionKind::Code));
  EXPECT_EQ(info.regions[4], span("short.o", 224, 65, RegionKind::Code));
}

TEST(StaticArchive, BsdArchiveNamesTheSymbolTableAndLongNames) {
  const ByteVec bytes = ArchiveBuilder{}
                            .member("__.SYMDEF SORTED", "symbols!")
                            .member("#1/20", "long_name_member.o\0\0code"sv)
                            .member("plain.o", "xx")
                            .bytes();
  const StructureInfo info = read_static_archive(bytes);
  ASSERT_EQ(info.regions.size(), 4u);
  // "__.SYMDEF SORTED" is named "symbol table": 60 + 8 = 68 bytes.
  EXPECT_EQ(info.regions[1], span("symbol table", 8, 68, RegionKind::Debug));
  // A BSD "#1/20" name is shown as "member", like a GNU long-name reference.
  EXPECT_EQ(info.regions[2].name, "member");
  EXPECT_EQ(info.regions[2].kind, RegionKind::Code);
  EXPECT_EQ(info.regions[3].name, "plain.o");
}

TEST(StaticArchive, NamesAreTrimmedOfUnicodeSpaceAndDecodedLossily) {
  // A no-break space (C2 A0) counts as white space; a stray FF byte becomes U+FFFD.
  const ByteVec bytes = ArchiveBuilder{}
                            .member("\xC2\xA0x.o/", "ab")
                            .member("y\xFF.o/", "cd")
                            .member("", "ef")
                            .bytes();
  const StructureInfo info = read_static_archive(bytes);
  ASSERT_EQ(info.regions.size(), 4u);
  EXPECT_EQ(info.regions[1].name, "x.o");
  EXPECT_EQ(info.regions[2].name, "y\xEF\xBF\xBD.o");
  // An empty name field gets the same label as the GNU "/" member.
  EXPECT_EQ(info.regions[3].name, "symbol table");  // an all-blank name
}

struct SizeCase {
  std::string field;
  // Expected region size: 60 header bytes plus however many data bytes the reader accepts.
  std::uint64_t region_size;  // header included
};

class StaticArchiveSizeField : public ::testing::TestWithParam<SizeCase> {};

TEST_P(StaticArchiveSizeField, ParsesOnePlusAndDecimalDigitsOnly) {
  // 8 data bytes follow the header whatever the field claims.
  const ByteVec bytes = ArchiveBuilder{}.member("m.o/", GetParam().field, "01234567").bytes();
  const StructureInfo info = read_static_archive(bytes);
  ASSERT_GE(info.regions.size(), 2u);
  EXPECT_EQ(info.regions[1].size, GetParam().region_size);
}

// One leading '+' and surrounding blanks are accepted. Anything else that is not plain decimal
// reads as 0, giving a bare 60-byte region, even though 8 data bytes follow.
INSTANTIATE_TEST_SUITE_P(
    Fields, StaticArchiveSizeField,
    ::testing::Values(SizeCase{"8", 68}, SizeCase{"+6", 66}, SizeCase{"  4  ", 64},
                      SizeCase{"++6", 60}, SizeCase{"+", 60}, SizeCase{"", 60}, SizeCase{"abc", 60},
                      SizeCase{"-5", 60}, SizeCase{"4x", 60}, SizeCase{"0x4", 60},
                      // Claimed sizes past the buffer are cut to what is there.
                      SizeCase{"9999999999", 68}));

TEST(StaticArchive, BadHeadersEndTheMemberList) {
  ByteVec bytes = ArchiveBuilder{}.member("a.o/", "ab").member("b.o/", "cd").bytes();
  // 8 magic bytes, plus the 62-byte first member, plus offset 58 inside the second header, where
  // its two-byte end marker begins.
  bytes[8 + 62 + 58] = 'X';  // the second header's end marker
  const StructureInfo info = read_static_archive(bytes);
  ASSERT_EQ(info.regions.size(), 2u);
  EXPECT_EQ(info.regions[1].name, "a.o");
}

TEST(StaticArchive, HeaderWithoutDataGivesNoRegion) {
  const ByteVec bytes = ArchiveBuilder{}.member("a.o/", "10", "").bytes();
  // The buffer ends exactly at the header's end, so only the archive header remains, even though
  // the size field claims 10 bytes.
  EXPECT_EQ(read_static_archive(bytes).regions.size(), 1u);
  // A header cut short is not read at all.
  ByteVec cut = ArchiveBuilder{}.member("a.o/", "2", "ab").bytes();
  // One byte short of a full 60-byte header after the magic.
  cut.resize(8 + 59);
  EXPECT_EQ(read_static_archive(cut).regions.size(), 1u);
}

TEST(StaticArchive, TruncatedLastMemberEndsAtTheBuffer) {
  const ByteVec bytes = ArchiveBuilder{}.member("a.o/", "7", "abc").bytes();
  const StructureInfo info = read_static_archive(bytes);
  ASSERT_EQ(info.regions.size(), 2u);
  // The size field claims 7 bytes but only 3 exist, so the region is clipped to 60 + 3 = 63.
  EXPECT_EQ(info.regions[1], span("a.o", 8, 63, RegionKind::Code));
}

// Regions of a well-formed archive follow one another, separated only by padding bytes.
void expect_members_tile(const StructureInfo& info, std::uint64_t size) {
  // Members start right after the 8-byte magic.
  std::uint64_t pos = 8;
  for (std::size_t i = 1; i < info.regions.size(); ++i) {
    EXPECT_EQ(info.regions[i].offset, pos) << info.regions[i].name;
    pos = info.regions[i].offset + info.regions[i].size;
    // The data length is size minus 60, and an odd length skips one padding byte. For example, a
    // 71-byte region advances pos by 72.
    pos += (info.regions[i].size - 60) % 2;
  }
  // Every byte of the file must be covered by a region or a padding byte.
  EXPECT_EQ(pos, size);
}

TEST(StaticArchive, RealLibraryFromTheSystem) {
  const std::filesystem::path candidates[] = {"/usr/lib/x86_64-linux-gnu/libBrokenLocale.a",
                                              "/usr/lib/x86_64-linux-gnu/libc_nonshared.a"};
  for (const auto& path : candidates) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    const ByteVec bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Missing files, and files that do not start with the archive magic, are skipped rather than
    // failed.
    if (bytes.size() < 8 || std::string(bytes.begin(), bytes.begin() + 8) != MAGIC) continue;
    const StructureInfo info = read_static_archive(bytes);
    ASSERT_GE(info.regions.size(), 2u) << path;
    expect_members_tile(info, bytes.size());
    // GNU ar writes the symbol table "/" first, then the objects.
    EXPECT_EQ(info.regions[1].name, "symbol table");
    // Long object names live in the "//" table and show as "member".
    bool has_object = false;
    for (const RegionSpan& r : info.regions) {
      has_object = has_object ||
                   (r.kind == RegionKind::Code && (r.name == "member" || r.name.contains(".o")));
    }
    EXPECT_TRUE(has_object) << path;
    // Only the first usable candidate is checked. The test is skipped only when none can be read.
    return;
  }
  GTEST_SKIP() << "no GNU static library on this machine";
}

}  // namespace
}  // namespace morvale::analysis
namespace morvale::analysis {
namespace {

// Every cut and corruption of a small archive still yields the header and regions inside the
// buffer.
TEST(StaticArchive, CutAndCorruptedCopiesStayInsideTheBuffer) {
  // The symbol table, a 3-byte member and a 2-byte member give both odd and even data lengths to
  // damage.
  const ByteVec whole = ArchiveBuilder{}
                            .member("/", "\0\0\0\1sym"sv)
                            .member("a.o/", "abc")
                            .member("b.o/", "de")
                            .bytes();
  const auto check = [](const ByteVec& bytes) {
    const StructureInfo info = read_static_archive(bytes);
    ASSERT_FALSE(info.regions.empty());
    EXPECT_EQ(info.regions[0].name, "archive header");
    // No member region may be smaller than its 60-byte header.
    for (std::size_t i = 1; i < info.regions.size(); ++i) EXPECT_GE(info.regions[i].size, 60u);
    EXPECT_EQ(testing::check_regions_inside(info.regions, bytes.size()), "");
  };
  // Cuts and corruptions start at 8, so the magic stays intact and the reader still treats each
  // copy as an archive.
  testing::for_each_cut(whole, {.from = 8}, check);
  // Each corruption writes a blank, a digit or a high byte, which can disturb the name, size and
  // end-marker fields.
  testing::for_each_corruption(whole, {.values = {' ', '9', 0xFF}, .from = 8}, check);
}

}  // namespace
}  // namespace morvale::analysis
