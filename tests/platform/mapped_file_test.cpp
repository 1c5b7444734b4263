/*
 * Exercises ReadOnlyFile, MappedFile, FileBytes and the read helpers against temporary files. Each
 * test opens a file, then maps or reads it, and compares the bytes with the data it wrote. Other
 * tests cover truncation under a live mapping, the limit on concurrent mappings, and files that
 * are not regular.
 */
#include "platform/mapped_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace morvale::platform {
namespace {

// Writes the given bytes to a fresh temporary file and deletes it on destruction.
class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("morvale-map-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Locals declared after a TempFile are destroyed first, so mappings and open files end before
  // the file is removed.
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

std::vector<std::uint8_t> sample(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  // Since 7 is odd, every 256 consecutive bytes take every value, so the data is never all zeros.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(MappedFile, MapsTheWholeFile) {
  const auto data = sample(100'003);
  TempFile f(data);
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  // The reported length equals the written size, and the mapping requests exactly that many bytes.
  ASSERT_EQ(file->length(), data.size());
  auto mapping = MappedFile::map(*file, data.size());
  ASSERT_TRUE(mapping.has_value());
  EXPECT_TRUE(
      std::equal(data.begin(), data.end(), mapping->bytes().begin(), mapping->bytes().end()));
  // Moving hands the mapping over without unmapping it.
  MappedFile moved = std::move(*mapping);
  EXPECT_EQ(moved.bytes().size(), data.size());
  EXPECT_EQ(moved.bytes()[100'000], data[100'000]);
}

TEST(MappedFile, RefusesLengthsItCannotMap) {
  TempFile f(sample(10));
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(MappedFile::map(*file, 0).has_value());
  // A zero length and a length of 2^63, far beyond the 10-byte file, both give no mapping.
  EXPECT_FALSE(MappedFile::map(*file, std::uint64_t{1} << 63).has_value());
}

TEST(ReadWholeFile, ReadsEveryByte) {
  // A size of 3 MiB plus 17 bytes leaves a short tail past a MiB boundary.
  const auto data = sample(3 * 1048576 + 17);
  TempFile f(data);
  auto read = read_whole_file(f.path());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, data);
}

TEST(ReadOnlyFile, MissingFileGivesTheSystemDescription) {
  auto file = ReadOnlyFile::open("/nonexistent-morvale-dir/missing.bin");
  ASSERT_FALSE(file.has_value());
  // Expects the system's strerror text for ENOENT.
  EXPECT_EQ(file.error(), "No such file or directory");
  EXPECT_FALSE(read_whole_file("/nonexistent-morvale-dir/missing.bin").has_value());
}

// Another program truncating a mapped file must not kill this one: the pages past the new end
// read as zeros and the mapping says it was damaged.
TEST(MappedFile, SurvivesTheFileShrinkingUnderIt) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // With 64 pages plus 5 bytes, truncating to 2 pages leaves 62 pages and 5 bytes past the new
  // end.
  const auto data = sample(64 * page + 5);
  TempFile f(data);
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  auto mapping = MappedFile::map(*file, data.size());
  ASSERT_TRUE(mapping.has_value());
  EXPECT_FALSE(mapping->damaged());
  // Truncates through the path while the mapping is still live.
  ASSERT_EQ(::truncate(f.path().c_str(), static_cast<off_t>(2 * page)), 0);

  const auto bytes = mapping->bytes();
  // Offset page + 1 lies in the second page, still within the two pages kept.
  EXPECT_EQ(bytes[page + 1], data[page + 1]);  // still inside the file
  std::uint64_t sum_past_end = 0;
  for (std::size_t i = 2 * page; i < bytes.size(); ++i) sum_past_end += bytes[i];
  // The written data past 2 pages is not all zero, so a zero sum shows the pages were read back as
  // zeros.
  EXPECT_EQ(sum_past_end, 0u);
  EXPECT_TRUE(mapping->damaged());
  // The damaged flag carries over when the mapping is moved into a FileBytes.
  EXPECT_TRUE(FileBytes(std::move(*mapping)).damaged());
}

TEST(MappedFile, AnIntactMappingIsNotDamaged) {
  const auto data = sample(10'000);
  TempFile f(data);
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  auto mapping = MappedFile::map(*file, data.size());
  ASSERT_TRUE(mapping.has_value());
  std::uint64_t sum = 0;
  // Reads every mapped byte, so a false damaged() means a full read did not set the flag.
  for (std::uint8_t b : mapping->bytes()) sum += b;
  EXPECT_EQ(sum, std::accumulate(data.begin(), data.end(), std::uint64_t{0}));
  EXPECT_FALSE(mapping->damaged());
}

// The guard has a fixed number of slots; a mapping beyond them is refused (the caller then reads
// the file) and a released slot serves again.
TEST(MappedFile, MappingsBeyondTheGuardSlotsAreRefused) {
  TempFile f(sample(100));
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  std::vector<MappedFile> held;
  for (;;) {
    auto m = MappedFile::map(*file, 100);
    if (!m) break;
    held.push_back(std::move(*m));
    // The cap of 1000 turns a guard with no limit into a failure rather than an endless loop.
    ASSERT_LE(held.size(), 1000u);
  }
  EXPECT_GE(held.size(), 32u);
  held.pop_back();
  // Dropping one held mapping frees a slot, so the next map must succeed.
  EXPECT_TRUE(MappedFile::map(*file, 100).has_value());
}

TEST(ReadToEnd, StopsAtTheLimit) {
  const auto data = sample(5000);
  TempFile f(data);
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  auto read = read_to_end(*file, 1234);
  ASSERT_TRUE(read.has_value());
  // Only the first 1234 of the 5000 bytes come back.
  EXPECT_EQ(*read, std::vector<std::uint8_t>(data.begin(), data.begin() + 1234));
}

TEST(ReadOnlyFile, StatusTellsRegularFilesFromOthers) {
  TempFile f(sample(10));
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  const auto status = file->status();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->regular);
  EXPECT_EQ(status->length, 10u);
  auto zero = ReadOnlyFile::open("/dev/zero");
  ASSERT_TRUE(zero.has_value());
  // /dev/zero opens, but its status reports a non-regular file.
  EXPECT_FALSE(zero->status()->regular);
}

TEST(FileBytes, HoldsEitherSource) {
  const auto data = sample(64);
  FileBytes held(data);
  // A FileBytes built from a vector is not mapped, yet it exposes the same bytes.
  EXPECT_FALSE(held.is_mapped());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), held.bytes().begin(), held.bytes().end()));
}

}  // namespace
}  // namespace morvale::platform

namespace morvale::platform {
namespace {

TEST(ReadOnlyFile, FifoWithoutWriterOpensAtOnceAsEmpty) {
  const auto path =
      std::filesystem::temp_directory_path() / ("morvale-fifo-" + std::to_string(::getpid()));
  // The FIFO has no writer, so open must not wait for one. It is expected to report a length of
  // zero.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto file = ReadOnlyFile::open(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->length(), 0u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace morvale::platform
