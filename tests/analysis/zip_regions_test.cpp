/*
 * Checks zip_structure, which turns a directory from read_zip_directory into byte regions. Bytes
 * before the first entry become a prefix stub. Each entry runs from its local header offset up to
 * the next entry or the directory, and the central directory runs to the end of the file. The
 * tests pass kind_by_suffix as the naming function, so only three kinds can appear. The label and
 * the stub's kind depend on the extension and the leading bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "detail/formats/zip.hpp"
#include "support/zip_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::CentralRecord;
using testing::ZipBuilder;

// A stand-in for the extension table, enough to tell the kinds apart.
RegionKind kind_by_suffix(std::string_view name) {
  if (name.ends_with(".txt")) return RegionKind::TextData;
  if (name.ends_with(".so")) return RegionKind::Code;
  return RegionKind::Data;
}

// Reads the directory first and only then builds the structure; an unreadable directory yields
// nothing.
std::optional<StructureInfo> zip_of(const ByteVec& bytes, std::string_view extension) {
  auto dir = read_zip_directory(bytes);
  if (!dir) return std::nullopt;
  return zip_structure(std::move(*dir), extension, bytes, kind_by_suffix);
}

RegionSpan span(std::string name, std::uint64_t offset, std::uint64_t size, RegionKind kind) {
  return RegionSpan{std::move(name), offset, size, kind};
}

TEST(ZipRegions, EntriesRunUpToTheNextEntryAndTheDirectoryTakesTheRest) {
  ZipBuilder zip;
  zip.add("docs/readme.txt", "hello");
  zip.add("lib/x.so", "0123456789", 8);
  const ByteVec bytes = zip.finish({.comment = "archive comment"});
  const auto info = zip_of(bytes, "zip");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->family, Family::Zip);
  EXPECT_EQ(info->kind_label, "ZIP archive");
  // Each local header is 30 fixed bytes followed by the name and the data: 30 + 15 + 5 = 50 for
  // "docs/readme.txt" with "hello", then 30 + 8 + 10 for "lib/x.so".
  const std::uint64_t b = 30 + 15 + 5;
  const std::uint64_t cd = b + 30 + 8 + 10;
  // The directory region also holds the end record and the archive comment, which is why it ends
  // at bytes.size().
  EXPECT_EQ(info->regions,
            (std::vector{span("docs/readme.txt", 0, b, RegionKind::TextData),
                         span("lib/x.so", b, cd - b, RegionKind::Code),
                         span("central directory", cd, bytes.size() - cd, RegionKind::Header)}));
  EXPECT_TRUE(info->arch_label.empty());
  EXPECT_FALSE(info->entry_offset);
}

TEST(ZipRegions, SelfExtractorStubIsCodeAndShiftsTheEntries) {
  // A 100-byte stub that starts with "MZ".
  const std::string stub = "MZ" + std::string(98, '\0');
  ZipBuilder zip(stub);
  zip.add("payload.bin", "data", 8);
  const ByteVec bytes = zip.finish();
  const auto info = zip_of(bytes, "exe");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind_label, "self-extracting archive");
  ASSERT_EQ(info->regions.size(), 3u);
  // With an "MZ" stub and the "exe" extension, the stub counts as code; the entry then starts at
  // 100 and spans 30 + 11 + 4 bytes.
  EXPECT_EQ(info->regions[0], span("prefix stub", 0, 100, RegionKind::Code));
  EXPECT_EQ(info->regions[1], span("payload.bin", 100, 30 + 11 + 4, RegionKind::Compressed));
  EXPECT_EQ(info->regions[2].name, "central directory");
}

TEST(ZipRegions, OtherPrefixIsAHeaderStub) {
  ZipBuilder zip("#!/bin/sh\nexit 0\n");
  zip.add("a.txt", "x");
  const auto info = zip_of(zip.finish(), "");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind_label, "ZIP archive");
  // The 17-byte script prefix does not start with "MZ", so it is a Header stub and the label stays
  // "ZIP archive".
  EXPECT_EQ(info->regions.front(), span("prefix stub", 0, 17, RegionKind::Header));
}

TEST(ZipRegions, DuplicateNamesBothGetTheirBytes) {
  ZipBuilder zip;
  zip.add("same.txt", "one");
  zip.add("same.txt", "two");
  const auto info = zip_of(zip.finish(), "");
  ASSERT_TRUE(info);
  ASSERT_EQ(info->regions.size(), 3u);
  // Both copies own a full 30 + 8 + 3 = 41 bytes, the second starting where the first ends.
  EXPECT_EQ(info->regions[0], span("same.txt", 0, 41, RegionKind::TextData));
  EXPECT_EQ(info->regions[1], span("same.txt", 41, 41, RegionKind::TextData));
}

TEST(ZipRegions, EntriesPastTheDirectoryOrSharingAnOffsetOwnNoBytes) {
  ZipBuilder zip;
  const auto a = zip.add("a.txt", "hello");
  // A second record pointing at the same local header as a.txt.
  zip.add_record(CentralRecord{.name = "ghost-before.txt", .local_offset = a});
  // Points far past the directory, so this entry owns nothing.
  zip.add_record(CentralRecord{.name = "past.txt", .local_offset = 100'000});
  // An empty name starting 10 bytes into a.txt's local header; it is listed as "entry".
  zip.add_record(CentralRecord{.name = "", .local_offset = a + 10});
  const ByteVec bytes = zip.finish();
  const auto info = zip_of(bytes, "");
  ASSERT_TRUE(info);
  std::vector<std::string> names;
  for (const RegionSpan& r : info->regions) names.push_back(r.name);
  // Of the two entries at offset 0, the later one in directory order takes the bytes.
  EXPECT_EQ(names, (std::vector<std::string>{"ghost-before.txt", "entry", "central directory"}));
  // The first region stops at 10, where the nameless entry begins, and a.txt itself does not
  // appear.
  EXPECT_EQ(info->regions[0], span("ghost-before.txt", 0, 10, RegionKind::TextData));
  EXPECT_EQ(info->regions[1].offset, 10u);
}

TEST(ZipRegions, Zip64DirectoryRegionStartsAtTheDirectory) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  // The extra holds two 8 GiB sizes and the offset 20; all three are read because all three 32-bit
  // fields are full.
  zip.add_record(CentralRecord{.name = "big.bin",
                               .compressed = 0xFFFFFFFF,
                               .uncompressed = 0xFFFFFFFF,
                               .local_offset = 0xFFFFFFFF,
                               .extra = testing::zip64_extra({1ull << 33, 1ull << 33, 20})});
  const ByteVec bytes = zip.finish({.zip64 = true});
  const auto info = zip_of(bytes, "");
  ASSERT_TRUE(info);
  // a.txt's header and data take 30 + 5 + 5 = 40 bytes, so the directory starts at 40. big.bin's
  // offset of 20 cuts a.txt short at 20 and gives big.bin bytes 20 to 40.
  const std::uint64_t cd = 40;
  EXPECT_EQ(info->regions,
            (std::vector{span("a.txt", 0, 20, RegionKind::TextData),
                         span("big.bin", 20, 20, RegionKind::Data),
                         span("central directory", cd, bytes.size() - cd, RegionKind::Header)}));
}

TEST(ZipRegions, EmptyDirectoryStillCoversTheBytes) {
  const ByteVec bytes(40, 'x');
  // With no entries and the directory at 30, the 30 leading bytes, which do not start with "MZ",
  // become a Header stub, and the last 10 bytes become the directory.
  const StructureInfo info = zip_structure(ZipDirectory{{}, 30}, "", bytes, kind_by_suffix);
  EXPECT_EQ(info.regions, (std::vector{span("prefix stub", 0, 30, RegionKind::Header),
                                       span("central directory", 30, 10, RegionKind::Header)}));
}

}  // namespace
}  // namespace morvale::analysis
