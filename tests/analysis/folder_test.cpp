/*
 * Tests how a folder is read. walk_folder lists regular files in byte order, follows no links,
 * skips special files and stops at a depth and count limit or on a stop request. collect_folder
 * and detail::collect_folder_within then join the listed files into one buffer of named spans,
 * pick a main program, skip files over the byte budget and report failures as messages. Each test
 * gets its own TempDir, and the helpers below turn results into plain name lists for comparison.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "detail/formats/folder.hpp"
#include "detail/formats/readers.hpp"
#include "support/address_space.hpp"

namespace fs = std::filesystem;

namespace morvale::analysis {
namespace {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  // The process id and a per-process counter give each TempDir its own folder. remove_all first
  // clears anything left there by an earlier run with the same id.
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() / ("morvale-folder-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter.fetch_add(1)));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

  // Parent folders are created first, so a nested name such as "sub/b.bin" can be written
  // directly. Binary mode keeps the content byte-exact.
  fs::path write(const std::string& rel, const std::string& content) const {
    const fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  fs::path path_;
};

std::vector<std::string> rel_paths(const std::vector<WalkEntry>& entries) {
  std::vector<std::string> out;
  for (const WalkEntry& e : entries) out.push_back(e.rel_path);
  return out;
}

std::vector<std::string> span_names(const FolderInput& in) {
  std::vector<std::string> out;
  for (const RegionSpan& s : in.files) out.push_back(s.name);
  return out;
}

// Zero-byte files give no spans, so a folder holding only such files fails with the same message
// as an empty folder. A folder that does not exist also fails.
TEST(CollectFolder, AnEmptyFolderOrOneOfEmptyFilesHasNoReadableFiles) {
  TempDir empty;
  const auto a = collect_folder(empty.path());
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error(), "the folder contains no readable files");

  TempDir hollow;
  hollow.write("a.txt", "");
  hollow.write("sub/b.bin", "");
  const auto b = collect_folder(hollow.path());
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error(), "the folder contains no readable files");

  EXPECT_FALSE(collect_folder(empty.path() / "missing").has_value());
}

// Both programs are 900 bytes long. app.exe sorts first, so as the first of the largest it becomes
// main, and the 18-byte lib/core.dll follows it at offset 900.
TEST(CollectFolder, MembersFollowTheSortedWalkAndTheFirstLargestExeIsMain) {
  TempDir dir;
  dir.write("setup.exe", "MZ" + std::string(898, 's'));
  dir.write("app.exe", "MZ" + std::string(898, 'a'));
  dir.write("lib/core.dll", "core library bytes");
  const auto in = collect_folder(dir.path());
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(span_names(*in), (std::vector<std::string>{"app.exe", "lib/core.dll", "setup.exe"}));
  ASSERT_TRUE(in->main_exe.has_value());
  // main_exe holds the start and end of the program's bytes in the buffer: 0 to 900 here.
  EXPECT_EQ(*in->main_exe, (std::pair<std::uint64_t, std::uint64_t>{0, 900}));
  EXPECT_EQ(in->bytes.size(), 900u + 18u + 900u);
  // The spans tile the buffer in order.
  std::uint64_t at = 0;
  for (const RegionSpan& s : in->files) {
    EXPECT_EQ(s.offset, at);
    at += s.size;
  }
  EXPECT_EQ(at, in->bytes.size());
  EXPECT_EQ(in->bytes[900], 'c');
  // app.exe starts with "MZ", which makes it code whatever its extension.
  EXPECT_EQ(in->files[0].kind, RegionKind::Code);
  EXPECT_EQ(in->files[1].kind, kind_by_extension("lib/core.dll"));

  // folder_structure turns the spans into a summary whose label counts the files; a folder has no
  // architecture, libraries or entry point.
  const StructureInfo s = folder_structure(in->files);
  EXPECT_EQ(s.kind_label, "application folder (3 files)");
  EXPECT_EQ(s.family, Family::Folder);
  EXPECT_EQ(s.regions, in->files);
  EXPECT_TRUE(s.arch_label.empty());
  EXPECT_TRUE(s.libraries.empty());
  EXPECT_FALSE(s.entry_offset.has_value());
}

TEST(CollectFolder, ALargerExeLaterInTheWalkBecomesMain) {
  TempDir dir;
  dir.write("a.exe", "small");
  dir.write("b/Tool.EXE", "a larger program");
  const auto in = collect_folder(dir.path());
  ASSERT_TRUE(in.has_value());
  // a.exe holds 5 bytes and b/Tool.EXE holds 16, so the later and larger file runs from 5 to 21.
  // The upper-case extension still counts as a program.
  EXPECT_EQ(*in->main_exe, (std::pair<std::uint64_t, std::uint64_t>{5, 21}));

  TempDir none;
  none.write("readme.txt", "no programs here");
  EXPECT_FALSE(collect_folder(none.path())->main_exe.has_value());
}

// A full magic prefix ("MZ", or 0x7F followed by "ELF") makes a file code. A cut-short prefix such
// as "M" or "\x7FEL" leaves the kind to the extension.
TEST(CollectFolder, MagicBytesMakeCodeWhateverTheExtension) {
  TempDir dir;
  dir.write("1.txt", "MZ");
  dir.write("2.dat",
            "\x7F"
            "ELF and more");
  dir.write("3.txt", "M");
  dir.write("4.txt",
            "\x7F"
            "EL");
  const auto in = collect_folder(dir.path());
  ASSERT_TRUE(in.has_value());
  ASSERT_EQ(in->files.size(), 4u);
  EXPECT_EQ(in->files[0].kind, RegionKind::Code);
  EXPECT_EQ(in->files[1].kind, RegionKind::Code);
  EXPECT_EQ(in->files[2].kind, kind_by_extension("3.txt"));
  EXPECT_EQ(in->files[3].kind, kind_by_extension("4.txt"));
}

// Byte order puts 'B' (0x42) before '_' (0x5F) before 'a'. "a" precedes "a.txt" as its prefix, and
// "a.txt" precedes "ab" because '.' sorts below 'b'.
TEST(WalkFolder, NamesSortByteWiseWithPrefixesFirst) {
  TempDir dir;
  for (const char* name : {"a.txt", "B.txt", "ab", "a", "_x", "b/c"}) dir.write(name, "x");
  std::vector<WalkEntry> entries;
  walk_folder(dir.path(), dir.path(), 0, entries);
  EXPECT_EQ(rel_paths(entries),
            (std::vector<std::string>{"B.txt", "_x", "a", "a.txt", "ab", "b/c"}));
  // Each entry also records its size and the full path under the root.
  EXPECT_EQ(entries[0].size, 1u);
  EXPECT_EQ(entries[0].path, dir.path() / "B.txt");
}

// A stop request ends the walk between two entries: requested before, it finds nothing, and a
// request made while a folder is listed ends the walk there, in the middle of the tree.
TEST(WalkFolder, AStopRequestEndsTheWalk) {
  TempDir dir;
  for (const char* name : {"a/1.txt", "b/2.txt", "c/3.txt", "d/4.txt"}) dir.write(name, "x");
  std::vector<WalkEntry> entries;
  std::atomic<bool> stop{true};
  // The stop flag is already set, so not even the first entry is recorded.
  walk_folder(dir.path(), dir.path(), 0, entries, platform::StopRequest(stop));
  EXPECT_TRUE(entries.empty());
  stop = false;
  walk_folder(dir.path(), dir.path(), 0, entries, platform::StopRequest(stop));
  EXPECT_EQ(rel_paths(entries),
            (std::vector<std::string>{"a/1.txt", "b/2.txt", "c/3.txt", "d/4.txt"}));
  stop = true;
  // A stopped walk makes collect_folder_within fail instead of returning the files found so far.
  const auto r = detail::collect_folder_within(dir.path(), 1 << 20, platform::StopRequest(stop));
  ASSERT_FALSE(r.has_value());
}

TEST(WalkFolder, LinksAreNeverFollowed) {
  TempDir outside;
  outside.write("secret.bin", "outside the folder");
  TempDir dir;
  dir.write("real.txt", "inside");
  // One link points to a folder outside, one to a file outside and one back to the folder itself.
  // None of them is listed, and the loop cannot make the walk recurse forever.
  fs::create_directory_symlink(outside.path(), dir.path() / "linked-dir");
  fs::create_symlink(outside.path() / "secret.bin", dir.path() / "linked-file");
  fs::create_directory_symlink(dir.path(), dir.path() / "loop");
  std::vector<WalkEntry> entries;
  walk_folder(dir.path(), dir.path(), 0, entries);
  EXPECT_EQ(rel_paths(entries), (std::vector<std::string>{"real.txt"}));
}

TEST(WalkFolder, SpecialFilesAreNotRead) {
  TempDir dir;
  dir.write("a.txt", "text");
  // mkfifo makes a named pipe; opening it for reading would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  const auto in = collect_folder(dir.path());  // would block forever if the FIFO were opened
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(span_names(*in), (std::vector<std::string>{"a.txt"}));
}

TEST(WalkFolder, FoldersBelowDepth16AreNotListed) {
  TempDir dir;
  std::string deep;
  // Each level dN holds one file fN, from d1/f1 down to d1/.../d17/f17.
  for (int level = 1; level <= 17; ++level) {
    deep += "d" + std::to_string(level) + "/";
    dir.write(deep + "f" + std::to_string(level), "x");
  }
  std::vector<WalkEntry> entries;
  walk_folder(dir.path(), dir.path(), 0, entries);
  // f17 sits in the seventeenth nested folder, so only the sixteen shallower files are listed.
  ASSERT_EQ(entries.size(), 16u);
  // Sub-folders sort before the f files, so the deepest file comes first.
  EXPECT_EQ(entries.front().rel_path.substr(entries.front().rel_path.rfind('/') + 1), "f16");
  EXPECT_EQ(entries.back().rel_path, "d1/f1");
}

// 21000 one-byte files are spread over three folders. The walk stops at 20000, after all of s0 and
// s1 and part of s2.
TEST(WalkFolder, StopsAt20000Files) {
  TempDir dir;
  for (int sub = 0; sub < 3; ++sub) {
    const fs::path d = dir.path() / ("s" + std::to_string(sub));
    fs::create_directories(d);
    for (int i = 0; i < 7000; ++i) std::ofstream(d / std::to_string(i), std::ios::binary) << 'x';
  }
  std::vector<WalkEntry> entries;
  walk_folder(dir.path(), dir.path(), 0, entries);
  ASSERT_EQ(entries.size(), 20000u);
  EXPECT_EQ(entries.front().rel_path, "s0/0");
  EXPECT_EQ(entries.back().rel_path.substr(0, 3), "s2/");
}

// With a budget of 1610, the 1200-byte file is taken, leaving 410. The 500-byte file does not fit
// and is skipped, but the 10-byte file after it still fits, for 1210 bytes in total.
TEST(CollectFolder, FilesThatDoNotFitTheBudgetAreSkipped) {
  TempDir dir;
  dir.write("1-big", std::string(1200, 'a'));
  dir.write("2-too-big", std::string(500, 'b'));
  dir.write("3-small", std::string(10, 'c'));
  const auto in = detail::collect_folder_within(dir.path(), 1610);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(span_names(*in), (std::vector<std::string>{"1-big", "3-small"}));
  EXPECT_EQ(in->bytes.size(), 1210u);

  // With a budget of 5 bytes no file fits, so the result is the same error as for an empty folder.
  const auto nothing = detail::collect_folder_within(dir.path(), 5);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(), "the folder contains no readable files");
}

// The buffer for a folder's files is asked for before any is read; when it cannot be had the
// folder fails to read with a message that says how much it needed, instead of ending the
// process. The file is sparse: 1 GiB long, no disk taken.
TEST(CollectFolder, AFolderLargerThanTheMemoryThatCanBeHadIsAReadingError) {
  // Skipped on platforms where the test support cannot cap address-space growth.
  if (!testing::ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << testing::ADDRESS_SPACE_UNLIMITED_WHY;
  const TempDir dir;
  const fs::path big = dir.write("big.bin", "");
  fs::resize_file(big, std::uint64_t{1} << 30);
  // EXPECT_EXIT runs the block in a child process, so the 256 MiB cap never reaches the test
  // runner. The 2 GiB budget admits the 1 GiB file, so only the failed allocation can end the
  // read. Exit code 0 means the read failed, and stderr must then carry the message with
  // 1073741824, which is 2^30.
  EXPECT_EXIT(
      {
        testing::limit_address_space_growth(std::size_t{256} << 20);
        const auto in = detail::collect_folder_within(dir.path(), std::uint64_t{2} << 30);
        if (in) std::exit(1);
        std::fprintf(stderr, "%s\n", in.error().c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "not enough memory to read the folder \\(its files hold 1073741824 bytes\\)");
}

TEST(CollectFolder, RelativePathsDoNotDependOnATrailingSeparator) {
  TempDir dir;
  dir.write("sub/x.txt", "content");
  // With the trailing separator the member is still named "sub/x.txt", the same as without it.
  const auto in = collect_folder(fs::path(dir.path().string() + "/"));
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(span_names(*in), (std::vector<std::string>{"sub/x.txt"}));
}

}  // namespace
}  // namespace morvale::analysis
