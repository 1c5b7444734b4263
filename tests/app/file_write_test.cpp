/*
 * Tests write_file_replacing against a real temporary folder: writing a new file, overwriting one
 * with shorter content, keeping the old content when the write fails partway, a long target name,
 * and failures from a missing or read-only folder. Each test checks the folder's entry count
 * afterwards, so no extra file may remain beside the target. Failures come back as the system's
 * message followed by "(os error N)". FileSizeLimit makes a real mid-write failure by lowering
 * this process's file-size limit for one scope.
 */
#include "app/state/file_write.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "app/app_fixture.hpp"

namespace morvale {
namespace {

using testing::TempFolder;

// Reads the whole file as raw bytes; binary mode keeps every byte as it is on disk.
std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the folder's direct entries. directory_iterator skips "." and "..", so a folder holding
// only the target gives 1.
std::size_t entries_in(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

// Limits the size of any file this process writes (the write then fails with EFBIG instead of
// raising SIGXFSZ), and restores both on leaving.
class FileSizeLimit {
 public:
  // Saves the current limit and signal handler before changing either. Only the soft limit is
  // lowered: the copy of saved_ keeps the hard limit. The signal is ignored before the limit
  // drops, so no write in between can raise it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores in the reverse order: the limit goes back before the handler returns.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  // The limits as they were, so that the destructor can put them back.
  rlimit saved_{};
  // The SIGXFSZ handler that was in place, restored on leaving.
  void (*previous_)(int) = nullptr;
};

// The second write is shorter than the first (10 bytes against 1000), so a read of exactly
// `second` also shows that the file was truncated, not overwritten in place with 990 old bytes
// left at its end.
TEST(WriteFileReplacing, WritesANewFileAndReplacesAnOldOne) {
  TempFolder folder;
  const auto target = folder.path() / "art.png";
  const std::vector<std::uint8_t> first(1000, 1), second(10, 2);
  ASSERT_TRUE(write_file_replacing(target, first).has_value());
  EXPECT_EQ(read_all(target), first);
  ASSERT_TRUE(write_file_replacing(target, second).has_value());
  EXPECT_EQ(read_all(target), second);
  EXPECT_EQ(entries_in(folder.path()), 1u);  // no temporary file left behind
}

TEST(WriteFileReplacing, AFullDiskLeavesTheExistingFileUntouched) {
  TempFolder folder;
  const auto target = folder.path() / "art.png";
  const std::vector<std::uint8_t> old(100, 7);
  ASSERT_TRUE(write_file_replacing(target, old).has_value());
  // Declared outside the block so the limit can be lifted before anything is read or asserted.
  std::expected<void, std::string> result;
  {
    // 4096 bytes is far below the 65536 being written, so the write fails partway. The 100-byte
    // old file was written before the limit was set.
    FileSizeLimit limit(4096);
    result = write_file_replacing(target, std::vector<std::uint8_t>(65536, 9));
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "File too large (os error 27)");
  EXPECT_EQ(read_all(target), old);
  // A count of one means any partly written data was removed as well.
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(WriteFileReplacing, ATargetNameNearTheLengthLimitIsWritten) {
  TempFolder folder;
  // 250 'a's plus ".png" gives 254 bytes, one short of the 255-byte file-name limit common to file
  // systems.
  const auto target = folder.path() / (std::string(250, 'a') + ".png");  // 254 bytes
  const std::vector<std::uint8_t> bytes(10, 3);
  ASSERT_TRUE(write_file_replacing(target, bytes).has_value());
  EXPECT_EQ(read_all(target), bytes);
  EXPECT_EQ(entries_in(folder.path()), 1u);
}

TEST(WriteFileReplacing, AMissingFolderIsReportedWithTheSystemsCode) {
  TempFolder folder;
  // "gone" is never created, so the target's parent folder does not exist.
  const auto result =
      write_file_replacing(folder.path() / "gone" / "art.png", std::vector<std::uint8_t>(4, 0));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(WriteFileReplacing, AReadOnlyFolderRefusesTheWrite) {
  // Permission bits do not stop root, so the expected refusal could not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempFolder folder;
  const auto locked = folder.path() / "locked";
  std::filesystem::create_directory(locked);
  // Read and execute without write: the folder can be listed and entered, but no file can be
  // created in it.
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto result = write_file_replacing(locked / "art.png", std::vector<std::uint8_t>(4, 0));
  // Restored before any ASSERT can return early. TempFolder's destructor adds permissions only to
  // its own top folder, so a locked subfolder left behind could not be emptied.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace morvale
