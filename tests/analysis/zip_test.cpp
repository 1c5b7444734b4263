#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/detail/reader/utf8_check.hpp"
#include "analysis/detail/formats/zip.hpp"
#include "analysis/zip_fixtures.hpp"

namespace morvale {
namespace {

using testing::ByteVec;
using testing::CentralRecord;
using testing::ZipBuilder;
using testing::zip64_extra;

std::vector<std::string> names_of(const ZipDirectory& dir) {
  std::vector<std::string> names;
  for (const ZipEntry& e : dir.entries) names.push_back(e.name);
  return names;
}

// Position of the central directory record of entry i in bytes built by ZipBuilder without prefix.
std::size_t record_position(const ByteVec& bytes, std::size_t i) {
  std::size_t found = 0;
  for (std::size_t p = 0; p + 4 <= bytes.size(); ++p) {
    if (bytes[p] == 'P' && bytes[p + 1] == 'K' && bytes[p + 2] == 1 && bytes[p + 3] == 2 && found++ == i) return p;
  }
  ADD_FAILURE() << "no central record " << i;
  return 0;
}

TEST(ZipDirectory, ReadsEntriesAndWhereTheDirectoryStarts) {
  ZipBuilder zip;
  const auto a = zip.add("a.txt", "hello");
  const auto b = zip.add("dir/b.bin", "0123456789", 8);
  const ByteVec bytes = zip.finish();
  const auto dir = read_zip_directory(bytes);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->entries, (std::vector<ZipEntry>{{"a.txt", a, 0}, {"dir/b.bin", b, 8}}));
  EXPECT_EQ(b, 30u + 5 + 5);
  EXPECT_EQ(dir->cd_start, b + 30u + 9 + 10);
}

TEST(ZipDirectory, SelfExtractorPrefixShiftsEveryOffset) {
  const std::string stub = "MZ" + std::string(98, '\x90');
  ZipBuilder zip(stub);
  zip.add("a.txt", "hello");
  zip.add("b.txt", "world");
  const ByteVec bytes = zip.finish();
  const auto dir = read_zip_directory(bytes);
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->entries.size(), 2u);
  EXPECT_EQ(dir->entries[0].offset, 100u);
  EXPECT_EQ(dir->entries[1].offset, 100u + 40);
}

TEST(ZipDirectory, EntriesAreSortedByOffsetWithTiesInDirectoryOrder) {
  ZipBuilder zip;
  zip.add_record(CentralRecord{.name = "late", .local_offset = 50});
  zip.add_record(CentralRecord{.name = "first-of-two", .local_offset = 10});
  zip.add_record(CentralRecord{.name = "early", .local_offset = 0});
  zip.add_record(CentralRecord{.name = "second-of-two", .local_offset = 10});
  zip.add_gap(std::string(60, '\0'));
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"early", "first-of-two", "second-of-two", "late"}));
}

TEST(ZipDirectory, DuplicateNamesAreKeptAsSeparateEntries) {
  ZipBuilder zip;
  zip.add("same.txt", "one");
  zip.add("same.txt", "two");
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->entries.size(), 2u);
  EXPECT_NE(dir->entries[0].offset, dir->entries[1].offset);
}

TEST(ZipDirectory, NamesAreDecodedLossily) {
  ZipBuilder zip;
  zip.add("caf\xC3\xA9.txt", "x");
  zip.add("bad\xFF\xC3.txt", "y");
  zip.add("\xED\xA0\x80.txt", "z");  // an encoded surrogate is ill-formed
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"caf\xC3\xA9.txt", "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt",
                                                      "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt"}));
}

TEST(ZipDirectory, EndRecordIsFoundBehindTheLongestComment) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  EXPECT_TRUE(read_zip_directory(zip.finish({.comment = std::string(65'535, 'c')})));
}

TEST(ZipDirectory, EndRecordFollowedBy70000BytesIsNotFound) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  ByteVec bytes = zip.finish();
  bytes.resize(bytes.size() + 70'000, 'x');
  EXPECT_FALSE(read_zip_directory(bytes));
}

TEST(ZipDirectory, TheLastEndRecordWins) {
  // A stored ZIP inside a ZIP: the outer end record is the one at the end.
  ZipBuilder inner;
  inner.add("inner.txt", "x");
  const ByteVec inner_bytes = inner.finish();
  ZipBuilder outer;
  outer.add("nested.zip", std::string(inner_bytes.begin(), inner_bytes.end()));
  const auto dir = read_zip_directory(outer.finish());
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"nested.zip"}));
}

TEST(ZipDirectory, ImpossibleEndRecordsAreNotZips) {
  ZipBuilder zip;
  EXPECT_FALSE(read_zip_directory(zip.finish())) << "no entries";
  zip.add("a.txt", "hello");
  EXPECT_FALSE(read_zip_directory(zip.finish({.count = 0}))) << "count 0";
  ByteVec bytes = zip.finish();
  // Central directory size larger than everything before the end record.
  const std::size_t end = bytes.size() - 22;
  bytes[end + 12] = 0xFF;
  bytes[end + 13] = 0xFF;
  EXPECT_FALSE(read_zip_directory(bytes)) << "directory too large";
  EXPECT_FALSE(read_zip_directory(ByteVec(21, 0)));
  EXPECT_FALSE(read_zip_directory(ByteVec{}));
}

TEST(ZipDirectory, FewerEntriesThanClaimedEndAtTheEndRecord) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  const auto dir = read_zip_directory(zip.finish({.count = 500}));
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"a.txt"}));
}

TEST(ZipDirectory, WrongSignatureMidDirectoryEndsTheList) {
  ZipBuilder zip;
  zip.add("a.txt", "1");
  zip.add("b.txt", "2");
  zip.add("c.txt", "3");
  ByteVec bytes = zip.finish();
  bytes[record_position(bytes, 1) + 3] = 9;
  const auto dir = read_zip_directory(bytes);
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"a.txt"}));
  bytes[record_position(bytes, 0) + 3] = 9;
  EXPECT_FALSE(read_zip_directory(bytes)) << "no entry could be read";
}

TEST(ZipDirectory, DirectoryRunningPastTheBufferIsNotAZip) {
  ZipBuilder zip;
  zip.add("a.txt", "1");
  zip.records().back().comment = "c";
  ByteVec bytes = zip.finish({.count = 2});
  // The record's comment now claims to run far past the end of the buffer.
  const std::size_t record = record_position(bytes, 0);
  bytes[record + 32] = 0xFF;
  bytes[record + 33] = 0xFF;
  EXPECT_FALSE(read_zip_directory(bytes)) << "a second entry is claimed but lies outside";
  bytes[bytes.size() - 22 + 10] = 1;  // claim only the one entry that was read
  EXPECT_TRUE(read_zip_directory(bytes));
}

TEST(ZipDirectory, NameRunningPastTheBufferIsNotAZip) {
  ZipBuilder zip;
  zip.add("a.txt", "1");
  ByteVec bytes = zip.finish();
  const std::size_t record = record_position(bytes, 0);
  bytes[record + 28] = 0xFF;
  bytes[record + 29] = 0xFF;
  EXPECT_FALSE(read_zip_directory(bytes));
}

TEST(ZipDirectory, RecordCutOffBeforeItsFixedFieldsIsNotAZip) {
  // cd size 4 points at a lone signature just before the end record.
  ByteVec bytes;
  testing::put_text(bytes, "PK\x01\x02");
  testing::put32(bytes, 0x06054B50);
  testing::put16(bytes, 0);
  testing::put16(bytes, 0);
  testing::put16(bytes, 1);
  testing::put16(bytes, 1);
  testing::put32(bytes, 4);
  testing::put32(bytes, 0);
  testing::put16(bytes, 0);
  EXPECT_FALSE(read_zip_directory(bytes));
}

TEST(ZipDirectory, Zip64RecordGivesTheCountsAndTheDirectoryPlace) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  zip.add("b.txt", "world");
  const ByteVec bytes = zip.finish({.zip64 = true});
  const auto dir = read_zip_directory(bytes);
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"a.txt", "b.txt"}));
  // The directory ends where the ZIP64 record begins: 56 + 20 + 22 bytes before the end.
  EXPECT_EQ(dir->cd_start, bytes.size() - 98 - 2 * (46 + 5));
}

TEST(ZipDirectory, Zip64LocatorOutsideTheBufferIsNotAZip) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  EXPECT_FALSE(read_zip_directory(zip.finish({.zip64 = true, .locator_target = 1'000'000})));
  EXPECT_FALSE(read_zip_directory(zip.finish({.zip64 = true, .locator_target = INT64_MAX})));
  const ByteVec fine = zip.finish({.zip64 = true});
  // Four bytes from the end: the signature fits but is wrong, so the 16/32-bit markers stand
  // and claim a directory larger than the file.
  EXPECT_FALSE(read_zip_directory(zip.finish({.zip64 = true, .locator_target = std::int64_t(fine.size() - 4)})));
}

TEST(ZipDirectory, Zip64RecordCutOffIsNotAZip) {
  // A locator naming the start of the end record's comment, where a ZIP64 signature sits with
  // fewer than 56 bytes after it.
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  const ByteVec plain = zip.finish({.zip64 = true});
  const std::int64_t comment_at = static_cast<std::int64_t>(plain.size());
  EXPECT_FALSE(read_zip_directory(
      zip.finish({.comment = std::string("PK\x06\x06", 4) + std::string(40, '\0'), .zip64 = true,
                  .locator_target = comment_at})));
}

TEST(ZipDirectory, LocatorIsIgnoredWhenTheEndRecordNeedsNoZip64) {
  // A locator in front of an ordinary end record, naming a place outside the buffer: the
  // end record's own values are complete, so the locator is never followed.
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  ByteVec locator;
  testing::put32(locator, 0x07064B50);
  testing::put32(locator, 0);
  testing::put64(locator, 1'000'000);
  testing::put32(locator, 1);
  ByteVec bytes = zip.finish({.after_directory = std::string(locator.begin(), locator.end())});
  bytes[bytes.size() - 22 + 12] += 20;  // the directory, as recorded, runs up to the end record
  const auto dir = read_zip_directory(bytes);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->entries.size(), 1u);
}

struct ExtraCase {
  std::string what;
  std::uint32_t compressed;
  std::uint32_t uncompressed;
  std::string extra;
  std::uint64_t offset;
};

class ZipExtraField : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(ZipExtraField, GivesTheLocalHeaderOffset) {
  const ExtraCase& c = GetParam();
  ZipBuilder zip;
  zip.add_record(CentralRecord{.name = "x", .compressed = c.compressed, .uncompressed = c.uncompressed,
                               .local_offset = 0xFFFFFFFF, .extra = c.extra});
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->entries.size(), 1u);
  EXPECT_EQ(dir->entries[0].offset, c.offset);
}

constexpr std::uint32_t FULL = 0xFFFFFFFF;

std::string other_field(std::size_t data_size) {
  ByteVec f;
  testing::put16(f, 0x5455);
  testing::put16(f, data_size);
  f.resize(f.size() + data_size, 7);
  return std::string(f.begin(), f.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZipExtraField,
    ::testing::Values(
        ExtraCase{"offset only", 1, 1, zip64_extra({0x1234'5678'9ABC}), 0x1234'5678'9ABC},
        ExtraCase{"after both sizes", FULL, FULL, zip64_extra({1, 2, 777}), 777},
        ExtraCase{"after the uncompressed size", 1, FULL, zip64_extra({1, 778}), 778},
        ExtraCase{"after the compressed size", FULL, 1, zip64_extra({2, 779}), 779},
        ExtraCase{"behind another field", 1, 1, other_field(5) + zip64_extra({780}), 780},
        ExtraCase{"a later field wins", 1, 1, zip64_extra({1}) + zip64_extra({781}), 781},
        ExtraCase{"offset outside the extra data", FULL, FULL, zip64_extra({1, 2}), 0},
        ExtraCase{"no ZIP64 field", 1, 1, other_field(8), FULL},
        ExtraCase{"extra too short to walk", 1, 1, std::string(3, '\x01'), FULL},
        ExtraCase{"no extra at all", 1, 1, "", FULL}));

TEST(ZipDirectory, ExtraFieldRunningPastTheBufferIsNotAZip) {
  ZipBuilder zip;
  zip.add_record(CentralRecord{.name = "x", .local_offset = 0xFFFFFFFF, .extra = zip64_extra({5})});
  ByteVec bytes = zip.finish();
  bytes[30] = 0xFF;  // extra length
  bytes[31] = 0xFF;
  EXPECT_FALSE(read_zip_directory(bytes));
  // An ordinary 32-bit offset never looks at the extra data.
  ZipBuilder plain;
  plain.add_record(CentralRecord{.name = "x", .local_offset = 0, .extra = zip64_extra({5})});
  ByteVec plain_bytes = plain.finish();
  plain_bytes[30] = 0xFF;
  plain_bytes[31] = 0xFF;
  // ...but the next record is then looked for past the end of the buffer, which only matters
  // when another entry is claimed.
  EXPECT_TRUE(read_zip_directory(plain_bytes));
}

TEST(ZipDirectory, ShiftedOffsetPastSixtyFourBitsStaysOutOfRange) {
  ZipBuilder zip(std::string(16, 'p'));
  zip.add_record(CentralRecord{.name = "x", .local_offset = 0xFFFFFFFF, .extra = zip64_extra({UINT64_MAX - 3})});
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->entries[0].offset, UINT64_MAX);
}

TEST(ZipDirectory, ReadsAtMost200000Entries) {
  ZipBuilder zip;
  for (int i = 0; i < 200'001; ++i) zip.add_record(CentralRecord{.name = "e", .local_offset = 0});
  const auto dir = read_zip_directory(zip.finish({.zip64 = true}));
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->entries.size(), MAX_ZIP_ENTRIES);
}

}  // namespace
}  // namespace morvale

namespace morvale {
namespace {

// Every cut and every single-byte corruption of a small ZIP64 self-extractor reads safely, and
// whatever is read stays consistent: entries in offset order, the directory inside the buffer.
TEST(ZipDirectory, CutAndCorruptedCopiesReadSafely) {
  ZipBuilder zip("MZ stub");
  zip.add("a.txt", "hello");
  zip.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n", 8);
  zip.add_record(CentralRecord{.name = "z",
                               .compressed = 0xFFFFFFFF,
                               .uncompressed = 0xFFFFFFFF,
                               .local_offset = 0xFFFFFFFF,
                               .extra = zip64_extra({1, 2, 3})});
  const ByteVec whole = zip.finish({.comment = "c", .zip64 = true});
  const auto check = [](const ByteVec& bytes) {
    const auto dir = read_zip_directory(bytes);
    if (!dir) return;
    EXPECT_FALSE(dir->entries.empty());
    EXPECT_LE(dir->cd_start, bytes.size());
    EXPECT_TRUE(std::ranges::is_sorted(dir->entries, {}, &ZipEntry::offset));
  };
  for (std::size_t n = 0; n <= whole.size(); ++n) check(ByteVec(whole.begin(), whole.begin() + n));
  for (std::size_t i = 0; i < whole.size(); ++i) {
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
      ByteVec bytes = whole;
      bytes[i] = value;
      check(bytes);
    }
  }
}

}  // namespace
}  // namespace morvale


namespace morvale {
namespace {

struct Utf8Case {
  std::string bytes;
  bool well_formed;
};

class WellFormedUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(WellFormedUtf8, AcceptsOnlyShortestFormsOfScalarValues) {
  const std::string& s = GetParam().bytes;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  EXPECT_EQ(is_well_formed_utf8(bytes), GetParam().well_formed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WellFormedUtf8,
    ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain ascii name.txt", true},
                      Utf8Case{"\xC3\xA9", true}, Utf8Case{"\xE2\x82\xAC", true}, Utf8Case{"\xF0\x9F\x98\x80", true},
                      Utf8Case{"\xF4\x8F\xBF\xBF", true}, Utf8Case{"\xED\x9F\xBF", true},
                      Utf8Case{"\xC0\x80", false}, Utf8Case{"\xC1\xBF", false}, Utf8Case{"\xE0\x9F\xBF", false},
                      Utf8Case{"\xF0\x8F\xBF\xBF", false}, Utf8Case{"\xF4\x90\x80\x80", false},
                      Utf8Case{"\xED\xA0\x80", false}, Utf8Case{"\xF5\x80\x80\x80", false},
                      Utf8Case{"\x80", false}, Utf8Case{"\xC3", false}, Utf8Case{"\xE2\x82", false},
                      Utf8Case{"\xE2\x82x", false}, Utf8Case{"12345678\xC3\xA9" "9abcdefgh", true},
                      Utf8Case{"12345678901234\xFF", false}, Utf8Case{"1234567\xFF" "12345678", false}));

}  // namespace
}  // namespace morvale
