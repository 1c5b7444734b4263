#include "platform/mapped_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace morvale::platform {
namespace {

class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes)
      : path_(std::filesystem::temp_directory_path() / ("morvale-map-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter_++))) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

std::vector<std::uint8_t> sample(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

TEST(MappedFile, MapsTheWholeFile) {
  const auto data = sample(100'003);
  TempFile f(data);
  auto file = ReadOnlyFile::open(f.path());
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->length(), data.size());
  auto mapping = MappedFile::map(*file, data.size());
  ASSERT_TRUE(mapping.has_value());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), mapping->bytes().begin(), mapping->bytes().end()));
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
  EXPECT_FALSE(MappedFile::map(*file, std::uint64_t{1} << 63).has_value());
}

TEST(ReadWholeFile, ReadsEveryByte) {
  const auto data = sample(3 * 1048576 + 17);
  TempFile f(data);
  auto read = read_whole_file(f.path());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, data);
}

TEST(ReadOnlyFile, MissingFileGivesTheSystemDescription) {
  auto file = ReadOnlyFile::open("/nonexistent-morvale-dir/missing.bin");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), "No such file or directory");
  EXPECT_FALSE(read_whole_file("/nonexistent-morvale-dir/missing.bin").has_value());
}

TEST(FileBytes, HoldsEitherSource) {
  const auto data = sample(64);
  FileBytes held(data);
  EXPECT_FALSE(held.is_mapped());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), held.bytes().begin(), held.bytes().end()));
}

}  // namespace
}  // namespace morvale::platform

namespace morvale::platform {
namespace {

TEST(ReadOnlyFile, FifoWithoutWriterOpensAtOnceAsEmpty) {
  const auto path = std::filesystem::temp_directory_path() / ("morvale-fifo-" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto file = ReadOnlyFile::open(path);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->length(), 0u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace morvale::platform
