/*
 * Tests read_zip_directory, which finds the end record near the end of the file and follows a
 * ZIP64 locator and record when the end record's fields call for them. It then walks the central
 * directory records and returns each entry's name, local header offset and method, together with
 * where the directory starts. Entries come back sorted by offset with ties in directory order, and
 * offsets are shifted by any bytes placed before the archive. Damaged inputs give either nothing
 * or a consistent partial result, as the table of cases and the closing cut and corruption sweep
 * check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "detail/formats/zip.hpp"
#include "support/sweep.hpp"
#include "support/zip_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::CentralRecord;
using testing::zip64_extra;
using testing::ZipBuilder;

std::vector<std::string> names_of(const ZipDirectory& dir) {
  std::vector<std::string> names;
  // Names in the order read_zip_directory returned them, which is offset order.
  for (const ZipEntry& e : dir.entries) names.push_back(e.name);
  return names;
}

// Position of the central directory record of entry i in bytes built by ZipBuilder without prefix.
std::size_t record_position(const ByteVec& bytes, std::size_t i) {
  std::size_t found = 0;
  for (std::size_t p = 0; p + 4 <= bytes.size(); ++p) {
    // The post-increment compares the count before adding one, so i = 0 returns the first
    // signature found.
    if (bytes[p] == 'P' && bytes[p + 1] == 'K' && bytes[p + 2] == 1 && bytes[p + 3] == 2 &&
        found++ == i)
      return p;
  }
  // Reports the failure but still returns 0, so the calling test goes on to its own checks.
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
  // Each entry is its name, local header offset and method.
  EXPECT_EQ(dir->entries, (std::vector<ZipEntry>{{"a.txt", a, 0}, {"dir/b.bin", b, 8}}));
  // a.txt's header and data take 30 + 5 + 5 = 40 bytes.
  EXPECT_EQ(b, 30u + 5 + 5);
  // The directory follows the second header, name and data: 40 + 30 + 9 + 10 = 89.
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
  // Offsets are file positions: first the stub's 100 bytes, then a.txt's 30 + 5 + 5 = 40 more.
  EXPECT_EQ(dir->entries[1].offset, 100u + 40);
}

TEST(ZipDirectory, EntriesAreSortedByOffsetWithTiesInDirectoryOrder) {
  ZipBuilder zip;
  // These are records only, with no local headers; the 60 zero bytes added below give the offsets
  // up to 50 something to point into.
  zip.add_record(CentralRecord{.name = "late", .local_offset = 50});
  zip.add_record(CentralRecord{.name = "first-of-two", .local_offset = 10});
  zip.add_record(CentralRecord{.name = "early", .local_offset = 0});
  zip.add_record(CentralRecord{.name = "second-of-two", .local_offset = 10});
  zip.add_gap(std::string(60, '\0'));
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  // "first-of-two" and "second-of-two" share offset 10 and keep their directory order.
  EXPECT_EQ(names_of(*dir),
            (std::vector<std::string>{"early", "first-of-two", "second-of-two", "late"}));
}

TEST(ZipDirectory, DuplicateNamesAreKeptAsSeparateEntries) {
  ZipBuilder zip;
  zip.add("same.txt", "one");
  zip.add("same.txt", "two");
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->entries.size(), 2u);
  // Different offsets show that the second copy was not merged into the first.
  EXPECT_NE(dir->entries[0].offset, dir->entries[1].offset);
}

TEST(ZipDirectory, NamesAreDecodedLossily) {
  ZipBuilder zip;
  zip.add("caf\xC3\xA9.txt", "x");
  zip.add("bad\xFF\xC3.txt", "y");
  zip.add("\xED\xA0\x80.txt", "z");  // an encoded surrogate is ill-formed
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  // Well-formed names pass through unchanged. Each rejected byte becomes one three-byte
  // replacement sequence, so the two bad bytes give two and the three-byte surrogate gives three.
  EXPECT_EQ(names_of(*dir),
            (std::vector<std::string>{"caf\xC3\xA9.txt", "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt",
                                      "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt"}));
}

TEST(ZipDirectory, EndRecordIsFoundBehindTheLongestComment) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  // 65,535 is the largest comment a 16-bit length allows, so the search must reach back 22 +
  // 65,535 bytes.
  EXPECT_TRUE(read_zip_directory(zip.finish({.comment = std::string(65'535, 'c')})));
}

TEST(ZipDirectory, EndRecordFollowedBy70000BytesIsNotFound) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  ByteVec bytes = zip.finish();
  // 70,000 trailing bytes lie beyond that reach.
  bytes.resize(bytes.size() + 70'000, 'x');
  EXPECT_FALSE(read_zip_directory(bytes));
}

TEST(ZipDirectory, TheLastEndRecordWins) {
  // A stored ZIP inside a ZIP: the outer end record is the one at the end.
  ZipBuilder inner;
  inner.add("inner.txt", "x");
  const ByteVec inner_bytes = inner.finish();
  ZipBuilder outer;
  // The inner archive is stored whole, so its own end record also appears inside the outer file.
  outer.add("nested.zip", std::string(inner_bytes.begin(), inner_bytes.end()));
  const auto dir = read_zip_directory(outer.finish());
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"nested.zip"}));
}

// Damaged or impossible directories, and the near misses beside them that still read.
struct DirectoryCase {
  const char* what;
  // Builds the bytes on demand, so each case starts from a fresh buffer.
  std::function<ByteVec()> bytes;
  // Whether read_zip_directory should return a directory for these bytes.
  bool is_zip;
};

ByteVec one_entry_zip(const ZipBuilder::Finish& finish = {}) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  // The Finish options pass straight through, letting cases change the count, the comment or the
  // ZIP64 layout.
  return zip.finish(finish);
}

// One entry with a comment whose end record claims two entries; the comment length is then
// patched to run far past the end of the buffer.
ByteVec comment_past_the_buffer(bool claim_only_one) {
  ZipBuilder zip;
  zip.add("a.txt", "1");
  // Gives the record a one-byte comment.
  zip.records().back().comment = "c";
  // The end record claims two entries, although only one record is written.
  ByteVec bytes = zip.finish({.count = 2});
  const std::size_t record = record_position(bytes, 0);
  // Bytes 32 and 33 of a central record hold its comment length; 0xFFFF puts the next record far
  // past the buffer.
  bytes[record + 32] = 0xFF;
  bytes[record + 33] = 0xFF;
  // Here the end record is the last 22 bytes, and its total entry count sits 10 bytes in; setting
  // it to 1 means the second record is never looked for.
  if (claim_only_one) bytes[bytes.size() - 22 + 10] = 1;
  return bytes;
}

// One directory record whose extra length (bytes 30-31) runs past the buffer.
ByteVec extra_past_the_buffer(std::uint32_t local_offset) {
  ZipBuilder zip;
  zip.add_record(
      CentralRecord{.name = "x", .local_offset = local_offset, .extra = zip64_extra({5})});
  ByteVec bytes = zip.finish();
  // The only record starts at byte 0, since there are no local headers, so bytes 30 and 31 are its
  // extra length.
  bytes[30] = 0xFF;
  bytes[31] = 0xFF;
  return bytes;
}

const std::vector<DirectoryCase>& directory_cases() {
  // A function-level static, so the table is built once.
  static const std::vector<DirectoryCase> cases{
      {"no entries", [] { return ZipBuilder{}.finish(); }, false},
      {"count 0", [] { return one_entry_zip({.count = 0}); }, false},
      {"directory larger than everything before the end record",
       [] {
         ByteVec bytes = one_entry_zip();
         // The directory size field starts 12 bytes into the end record; 0xFFFF in its low half
         // claims more bytes than lie before the end record.
         bytes[bytes.size() - 22 + 12] = 0xFF;
         bytes[bytes.size() - 22 + 13] = 0xFF;
         return bytes;
       },
       false},
      {"shorter than an end record", [] { return ByteVec(21, 0); }, false},
      {"empty", [] { return ByteVec{}; }, false},
      {"a second entry is claimed but lies outside", [] { return comment_past_the_buffer(false); },
       false},
      {"only the entry that was read is claimed", [] { return comment_past_the_buffer(true); },
       true},
      {"name running past the buffer",
       [] {
         ByteVec bytes = one_entry_zip();
         const std::size_t record = record_position(bytes, 0);
         bytes[record + 28] = 0xFF;
         bytes[record + 29] = 0xFF;
         return bytes;
       },
       false},
      {"directory size 4 points at a lone signature just before the end record",
       [] {
         ByteVec bytes;
         // Four bytes of central record signature with nothing after them.
         testing::put_text(bytes, "PK\x01\x02");
         // The end record: signature, two disk numbers of 0, one entry on this disk and in all, a
         // 4-byte directory at offset 0, and no comment.
         testing::put32(bytes, 0x06054B50);
         testing::put16(bytes, 0);
         testing::put16(bytes, 0);
         testing::put16(bytes, 1);
         testing::put16(bytes, 1);
         testing::put32(bytes, 4);
         testing::put32(bytes, 0);
         testing::put16(bytes, 0);
         return bytes;
       },
       false},
      {"ZIP64 locator past the buffer",
       [] { return one_entry_zip({.zip64 = true, .locator_target = 1'000'000}); }, false},
      {"ZIP64 locator at the largest offset",
       [] { return one_entry_zip({.zip64 = true, .locator_target = INT64_MAX}); }, false},
      // The signature fits but is wrong, so the 16/32-bit markers stand and claim a directory
      // larger than the file.
      {"ZIP64 locator four bytes from the end",
       [] {
         // The size of the same archive built normally, so fine - 4 names its last four bytes.
         const auto fine = static_cast<std::int64_t>(one_entry_zip({.zip64 = true}).size());
         return one_entry_zip({.zip64 = true, .locator_target = fine - 4});
       },
       false},
      // A ZIP64 signature at the start of the end record's comment, with fewer than 56 bytes after
      // it.
      {"ZIP64 record cut off",
       [] {
         // The comment is appended at the end, so comment_at, the size without a comment, is where
         // the comment will start.
         const auto comment_at = static_cast<std::int64_t>(one_entry_zip({.zip64 = true}).size());
         return one_entry_zip({.comment = std::string("PK\x06\x06", 4) + std::string(40, '\0'),
                               .zip64 = true,
                               .locator_target = comment_at});
       },
       false},
      {"ZIP64 extra field running past the buffer",
       [] { return extra_past_the_buffer(0xFFFFFFFF); }, false},
      // An ordinary 32-bit offset never looks at the extra data; the next record is then looked
      // for past the end of the buffer, which only matters when another entry is claimed.
      {"extra past the buffer behind a 32-bit offset", [] { return extra_past_the_buffer(0); },
       true},
  };
  return cases;
}

TEST(ZipDirectory, DamagedDirectoriesAreNotZipsAndNearMissesStillRead) {
  for (const DirectoryCase& c : directory_cases()) {
    // The case's description labels any failure.
    EXPECT_EQ(read_zip_directory(c.bytes()).has_value(), c.is_zip) << c.what;
  }
}

TEST(ZipDirectory, FewerEntriesThanClaimedEndAtTheEndRecord) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  // The end record claims 500 entries; reading stops once the next record would be the end record.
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
  // Changing byte 3 of the second record's signature means that record is no longer recognised.
  bytes[record_position(bytes, 1) + 3] = 9;
  const auto dir = read_zip_directory(bytes);
  ASSERT_TRUE(dir);
  EXPECT_EQ(names_of(*dir), (std::vector<std::string>{"a.txt"}));
  // With the first signature broken too, no entry is left to read.
  bytes[record_position(bytes, 0) + 3] = 9;
  EXPECT_FALSE(read_zip_directory(bytes)) << "no entry could be read";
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

TEST(ZipDirectory, LocatorIsIgnoredWhenTheEndRecordNeedsNoZip64) {
  // A locator in front of an ordinary end record, naming a place outside the buffer: the
  // end record's own values are complete, so the locator is never followed.
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  ByteVec locator;
  // A 20-byte locator: signature, disk 0, a 64-bit record offset of 1,000,000, and one disk in
  // all.
  testing::put32(locator, 0x07064B50);
  testing::put32(locator, 0);
  testing::put64(locator, 1'000'000);
  testing::put32(locator, 1);
  ByteVec bytes = zip.finish({.after_directory = std::string(locator.begin(), locator.end())});
  // The directory is one 46 + 5 = 51-byte record, so the low byte becomes 71 with no carry into
  // the next byte.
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
  // The offset read_zip_directory should report.
  std::uint64_t offset;
};

class ZipExtraField : public ::testing::TestWithParam<ExtraCase> {};

TEST_P(ZipExtraField, GivesTheLocalHeaderOffset) {
  const ExtraCase& c = GetParam();
  ZipBuilder zip;
  zip.add_record(CentralRecord{.name = "x",
                               .compressed = c.compressed,
                               .uncompressed = c.uncompressed,
                               .local_offset = 0xFFFFFFFF,
                               .extra = c.extra});
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->entries.size(), 1u);
  EXPECT_EQ(dir->entries[0].offset, c.offset);
}

constexpr std::uint32_t FULL = 0xFFFFFFFF;

// Another extra field: an ID that is not the ZIP64 one, a length, and data_size filler bytes.
std::string other_field(std::size_t data_size) {
  ByteVec f;
  testing::put16(f, 0x5455);
  testing::put16(f, data_size);
  f.resize(f.size() + data_size, 7);
  return std::string(f.begin(), f.end());
}

// The ZIP64 field lists only the values whose 32-bit fields are full, in the order uncompressed
// size, compressed size, offset. With both sizes full the offset is the third value, and with one
// size full it is the second. If the offset is missing from the field the result is 0. Without a
// readable ZIP64 field, the 32-bit 0xFFFFFFFF stands.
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

TEST(ZipDirectory, ShiftedOffsetPastSixtyFourBitsStaysOutOfRange) {
  // The 16-byte prefix shifts every offset by 16.
  ZipBuilder zip(std::string(16, 'p'));
  zip.add_record(CentralRecord{
      .name = "x", .local_offset = 0xFFFFFFFF, .extra = zip64_extra({UINT64_MAX - 3})});
  const auto dir = read_zip_directory(zip.finish());
  ASSERT_TRUE(dir);
  // UINT64_MAX - 3 plus the 16-byte shift does not fit in 64 bits, so the offset is held at
  // UINT64_MAX, past any buffer.
  EXPECT_EQ(dir->entries[0].offset, UINT64_MAX);
}

TEST(ZipDirectory, ReadsAtMost200000Entries) {
  ZipBuilder zip;
  // 200,001 records exceed the 65,535 that the end record's 16-bit count can hold, so the ZIP64
  // end record carries the count.
  for (int i = 0; i < 200'001; ++i) zip.add_record(CentralRecord{.name = "e", .local_offset = 0});
  const auto dir = read_zip_directory(zip.finish({.zip64 = true}));
  ASSERT_TRUE(dir);
  // The one record past the cap is dropped.
  EXPECT_EQ(dir->entries.size(), MAX_ZIP_ENTRIES);
}

}  // namespace
}  // namespace morvale::analysis
namespace morvale::analysis {
namespace {

// Every cut and every single-byte corruption of a small ZIP64 self-extractor reads safely, and
// whatever is read stays consistent: entries in offset order, the directory inside the buffer.
TEST(ZipDirectory, CutAndCorruptedCopiesReadSafely) {
  // A 7-byte stub, a stored entry, a deflated entry and a record that takes its sizes and offset
  // from a ZIP64 extra. Cuts and corruptions therefore reach the prefix shift, the extra field and
  // the ZIP64 end records.
  ZipBuilder zip("MZ stub");
  zip.add("a.txt", "hello");
  zip.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n", 8);
  zip.add_record(CentralRecord{.name = "z",
                               .compressed = 0xFFFFFFFF,
                               .uncompressed = 0xFFFFFFFF,
                               .local_offset = 0xFFFFFFFF,
                               .extra = zip64_extra({1, 2, 3})});
  const ByteVec whole = zip.finish({.comment = "c", .zip64 = true});
  // Inputs that fail to read are accepted. Any input that reads must hold at least one entry, a
  // directory start inside the buffer, and entries sorted by offset.
  const auto check = [](const ByteVec& bytes) {
    const auto dir = read_zip_directory(bytes);
    if (!dir) return;
    EXPECT_FALSE(dir->entries.empty());
    EXPECT_LE(dir->cd_start, bytes.size());
    EXPECT_TRUE(std::ranges::is_sorted(dir->entries, {}, &ZipEntry::offset));
  };
  testing::for_each_cut(whole, {}, check);
  // Each single-byte corruption is tried with the values 0x00, 0xFF and 0x7F.
  testing::for_each_corruption(whole, {.values = {0x00, 0xFF, 0x7F}}, check);
}

}  // namespace
}  // namespace morvale::analysis
