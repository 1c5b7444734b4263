/*
 * Tests for analyse_path and analyse_bytes and the helpers around an Analysis record. They cover
 * the error texts for missing, empty, special and changing files, the reading of kernel files
 * whose reported length is wrong, the order of progress reports, how features and seeds follow the
 * bytes and the name, results that do not depend on the worker count, folder layouts that borrow
 * the facts of their main program, and the identity, stem, region and range-histogram helpers.
 * Most successful analyses also pass through check_analysis, where an empty text is the expected
 * result.
 */
#include "analysis/analysis.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <fstream>
#include <numeric>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/record.hpp"
#include "detail/formats/detect.hpp"
#include "detail/record.hpp"
#include "fmath/fmath.hpp"
#include "platform/hash.hpp"
#include "platform/pool.hpp"
#include "platform/sha256.hpp"
#include "printers.hpp"
#include "support/analysis_invariants.hpp"
#include "support/bytes.hpp"
#include "support/fixtures.hpp"

namespace morvale::analysis {
namespace {

namespace fs = std::filesystem;
using testing::ByteVec;

// A scratch folder under the system temporary directory, named from the process id and a
// per-process counter so that tests in one run never share it; it is removed with everything
// inside when the object is destroyed.
class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() / ("morvale-analysis-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(counter_++))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // The stream closes when this function returns, so every byte is on disk before the caller opens
  // the file.
  fs::path write(const std::string& name, const ByteVec& bytes) const {
    const fs::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// A failed analysis is recorded as a test failure and a default record is returned, so the calling
// test goes on to its checks instead of dereferencing an empty result.
Analysis analyse(std::string_view name, const ByteVec& bytes) {
  auto a = analyse_bytes(name, bytes, std::nullopt);
  EXPECT_TRUE(a.has_value());
  return a.has_value() ? std::move(*a) : Analysis{};
}

TEST(AnalysePath, MissingPathCannotBeOpened) {
  const auto r = analyse_path("/nonexistent-morvale/none.exe");
  ASSERT_FALSE(r.has_value());
  // The text after the colon is the system's message for a missing path.
  EXPECT_EQ(r.error(), "cannot open file: No such file or directory");
}

TEST(AnalysePath, EmptyFileIsReported) {
  TempDir dir;
  const auto r = analyse_path(dir.write("empty.bin", {}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the file is empty");
  EXPECT_EQ(analyse_bytes("x", ByteVec{}, std::nullopt).error(), "the file is empty");
}

// A FIFO and two character devices: none of them is a regular file. /dev/zero never reaches an end
// and /dev/null holds nothing, so each is refused before any reading.
TEST(AnalysePath, SpecialFilesAreNotRegularFiles) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {fifo, fs::path("/dev/zero"), fs::path("/dev/null")}) {
    const auto r = analyse_path(p);
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_EQ(r.error(), "cannot read file: not a regular file") << p;
  }
}

// The kernel reports length 0 for its /proc files although they have contents.
TEST(AnalysePath, FileWithoutReportedLengthIsReadToItsEnd) {
  const auto r = analyse_path("/proc/self/status");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_GT(r->size, 0u);
  EXPECT_EQ(r->name, "status");
  EXPECT_EQ(testing::check_analysis(*r), "");
}

// A file truncated by another program while it is mapped: the analysis must end with an error
// rather than die of SIGBUS or paint a mix of two files. The truncation happens at the first
// progress report, after the mapping is made and before any byte is read.
TEST(AnalysePath, FileThatShrinksWhileReadGivesAnError) {
  TempDir dir;
  // Three MiB of mixed bytes are cut to 4096 by the callback; the flag makes the truncation happen
  // once, and the assertion below proves it really happened.
  const fs::path p = dir.write("shrinking.bin", testing::mixed_fixture(3 << 20));
  bool truncated = false;
  const auto r = analyse_path(p, [&](float, std::string_view) {
    if (!truncated) truncated = ::truncate(p.c_str(), 4096) == 0;
  });
  ASSERT_TRUE(truncated);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "cannot read file: the file changed while it was read");
}

TEST(AnalysePath, FileThatGrowsWhileReadGivesAnError) {
  TempDir dir;
  // The append at the first report makes the file longer than its length when reading started.
  const fs::path p = dir.write("growing.bin", testing::mixed_fixture(1 << 16));
  bool grown = false;
  const auto r = analyse_path(p, [&](float, std::string_view) {
    if (grown) return;
    std::ofstream(p, std::ios::binary | std::ios::app) << "appended";
    grown = true;
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "cannot read file: the file changed while it was read");
}

// A rewrite in place that puts the modification time back (dd conv=notrunc, then touch -r)
// still moves the change time.
TEST(AnalysePath, FileRewrittenWithItsModificationTimeRestoredGivesAnError) {
  TempDir dir;
  const fs::path p = dir.write("rewritten.bin", testing::mixed_fixture(1 << 16));
  struct stat before {};
  ASSERT_EQ(::stat(p.c_str(), &before), 0);
  bool rewritten = false;
  const auto r = analyse_path(p, [&](float, std::string_view) {
    if (rewritten) return;
    {
      // Nine bytes written over offset 100 of a 65536-byte file leave its size as it was.
      std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(100);
      f << "rewritten";
    }
    // Until the change time has moved on from the file's first: the clock may be coarse.
    struct stat now {};
    // Restoring the times is itself a change of metadata, so the change time moves on; the loop
    // repeats until it differs from the first one, because a coarse clock may show no difference
    // at first.
    do {
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
      ASSERT_EQ(::stat(p.c_str(), &now), 0);
    } while (now.st_ctim.tv_sec == before.st_ctim.tv_sec &&
             now.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    // The restored modification time and the unchanged size prove that only the change time
    // reveals the rewrite.
    ASSERT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(now.st_size, before.st_size);
    rewritten = true;
  });
  ASSERT_TRUE(rewritten);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "cannot read file: the file changed while it was read");
}

// /proc/self/pagemap reports length 0 and holds eight bytes per page of the address space: it
// is read to 16 MiB, not to the folder budget of 1.5 GiB.
TEST(AnalysePath, AnUnsizedKernelFileIsReadTo16MiB) {
  const auto r = analyse_path("/proc/self/pagemap");
  // The file may be closed to this process, and then the test is skipped rather than failed.
  if (!r && r.error().starts_with("cannot open file")) GTEST_SKIP() << r.error();
  ASSERT_TRUE(r.has_value()) << r.error();
  // 16 << 20 is 16,777,216 bytes.
  EXPECT_EQ(r->size, std::uint64_t{16} << 20);
  EXPECT_EQ(testing::check_analysis(*r), "");
}

TEST(AnalysePath, EmptyFolderGivesTheCollectionError) {
  TempDir dir;
  std::vector<std::pair<float, std::string>> reports;
  const auto r =
      analyse_path(dir.path(), [&](float f, std::string_view s) { reports.emplace_back(f, s); });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the folder contains no readable files");
  // The folder is reported as being collected, at 0.02, before the error; nothing else is
  // reported.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::pair<float, std::string>{0.02f, "collecting folder"}));
}

TEST(AnalysePath, FileIsAnalysedUnderItsLastComponent) {
  TempDir dir;
  const ByteVec bytes = testing::mixed_fixture(5000);
  const auto r = analyse_path(dir.write("Blob.Data.bin", bytes));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->name, "Blob.Data.bin");
  EXPECT_EQ(r->size, 5000u);
  EXPECT_EQ(r->sha256, platform::sha256(bytes));
  EXPECT_EQ(testing::check_analysis(*r), "");
  // display_name drops only the last extension of the name.
  EXPECT_EQ(display_name(*r), "Blob.Data");
}

TEST(AnalyseBytes, ReportsEveryStageInOrder) {
  std::vector<std::pair<float, std::string>> reports;
  const auto r = analyse_bytes("x.bin", testing::mixed_fixture(3000), std::nullopt,
                               [&](float f, std::string_view s) { reports.emplace_back(f, s); });
  ASSERT_TRUE(r.has_value());
  // Input given as bytes skips the folder stage, so the first report is hashing at 0.05.
  const std::vector<std::pair<float, std::string>> expected = {
      {0.05f, "hashing"},
      {0.20f, "measuring entropy"},
      {0.35f, "reading structure"},
      {0.50f, "reading strings"},
      {0.62f, "finding recurring sequences"},
      {0.95f, "composing genome"},
      {1.0f, "done"},
  };
  EXPECT_EQ(reports, expected);
}

TEST(AnalysePath, AFileReportsEveryStageOnceInOrder) {
  TempDir dir;
  std::vector<std::pair<float, std::string>> reports;
  const auto r = analyse_path(dir.write("tool.bin", testing::mixed_fixture(3000)),
                              [&](float f, std::string_view s) { reports.emplace_back(f, s); });
  ASSERT_TRUE(r.has_value());
  // A single file reports the same stages as bytes in memory, each once, with no folder stage.
  const std::vector<std::pair<float, std::string>> expected = {
      {0.05f, "hashing"},
      {0.20f, "measuring entropy"},
      {0.35f, "reading structure"},
      {0.50f, "reading strings"},
      {0.62f, "finding recurring sequences"},
      {0.95f, "composing genome"},
      {1.0f, "done"},
  };
  EXPECT_EQ(reports, expected);
}

TEST(AnalyseBytes, OneByteInput) {
  // One byte still gives one sample, one profile window and one region, and both scores stay at
  // zero.
  const Analysis a = analyse("one", ByteVec{0x41});
  EXPECT_EQ(a.samples.size(), 1u);
  EXPECT_EQ(a.head_bytes, ByteVec{0x41});
  EXPECT_EQ(a.size_score, 0.0);
  EXPECT_EQ(a.string_score, 0.0);
  EXPECT_EQ(a.byte_profile.size(), 1u);
  EXPECT_EQ(a.regions.size(), 1u);
  EXPECT_EQ(testing::check_analysis(a), "");
}

TEST(AnalyseBytes, FeaturesFollowTheHistogram) {
  // 1000 bytes: 500 zeros, 250 'a', 250 bytes of 0xC8.
  ByteVec b(500, 0);
  b.resize(750, 'a');
  b.resize(1000, 0xC8);
  const Analysis a = analyse("f", b);
  EXPECT_EQ(a.zero_ratio, 0.5);
  EXPECT_EQ(a.printable_ratio, 0.25);
  EXPECT_EQ(a.high_ratio, 0.25);
  EXPECT_EQ(a.import_score, 0.0);
  EXPECT_EQ(a.size_score, 0.0);
  EXPECT_EQ(a.code_ratio, 0.0);
  double mean = 0;
  for (const auto& s : a.samples) mean += static_cast<double>(s.entropy);
  // Compared exactly: mean_entropy must be the plain sum of the sample entropies in order, divided
  // by their count.
  EXPECT_EQ(a.mean_entropy, mean / static_cast<double>(a.samples.size()));
  EXPECT_EQ(testing::check_analysis(a), "");
}

TEST(AnalyseBytes, SeedsFollowNamesAndBytes) {
  ByteVec b = testing::mixed_fixture(4000);
  const Analysis first = analyse("tool-1.2.bin", b);
  // One flipped bit changes the SHA-256 digest and with it the data seed, while the name, and so
  // the identity seed, stays the same.
  b[1234] ^= 1;
  const Analysis changed = analyse("tool-1.2.bin", b);
  EXPECT_EQ(first.identity_seed, changed.identity_seed);
  EXPECT_NE(first.data_seed, changed.data_seed);
  // Renaming changes the identity only when the stem's letters change.
  EXPECT_EQ(analyse("TOOL-9.9.bin", b).identity_seed, changed.identity_seed);
  EXPECT_NE(analyse("other.bin", b).identity_seed, changed.identity_seed);
  EXPECT_EQ(first.data_seed, data_seed(first.sha256));
}

TEST(AnalyseBytes, IdenticalForAnyWorkerCount) {
  // Six MiB and 999 bytes, so the work can be split into several pieces and a shorter remainder.
  const ByteVec bytes = testing::mixed_fixture(6 * 1048576 + 999);
  Analysis one;
  Analysis many;
  platform::pool::with_workers(1, [&] { one = *analyse_bytes("m.bin", bytes, std::nullopt); });
  platform::pool::with_workers(8, [&] { many = *analyse_bytes("m.bin", bytes, std::nullopt); });
  EXPECT_EQ(one.samples, many.samples);
  EXPECT_EQ(one.regions, many.regions);
  EXPECT_EQ(one.byte_profile, many.byte_profile);
  EXPECT_EQ(one.histogram, many.histogram);
  EXPECT_EQ(one.strings, many.strings);
  EXPECT_EQ(one.repeats, many.repeats);
  EXPECT_EQ(one.sha256, many.sha256);
  // Floating-point features are compared exactly: splitting across 1 or 8 workers must give the
  // same sums.
  const double f1[] = {one.mean_entropy, one.entropy_spread, one.printable_ratio, one.repeat_ratio,
                       one.region_score};
  const double f8[] = {many.mean_entropy, many.entropy_spread, many.printable_ratio,
                       many.repeat_ratio, many.region_score};
  for (std::size_t i = 0; i < std::size(f1); ++i) EXPECT_EQ(f1[i], f8[i]);
  EXPECT_EQ(testing::check_analysis(one), "");
}

TEST(AnalyseBytes, FolderKeepsItsOwnLabelAndRegions) {
  ByteVec bytes = testing::mixed_fixture(3000);
  const ByteVec text(2000, 'z');
  bytes.insert(bytes.end(), text.begin(), text.end());
  const std::vector<RegionSpan> files = {{"a/blob.bin", 0, 3000, RegionKind::Data},
                                         {"b/notes.txt", 3000, 2000, RegionKind::TextData}};
  // The pair is the start and end of the main program's bytes; here it is the text file, so no
  // libraries or product reach the identity.
  const auto r = analyse_bytes(
      "MyApp", bytes, FolderLayout{files, std::pair<std::uint64_t, std::uint64_t>{3000, 5000}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->family, Family::Folder);
  EXPECT_EQ(r->kind_label, "application folder (2 files)");
  ASSERT_EQ(r->regions.size(), 2u);
  EXPECT_EQ(r->regions[1].name, "b/notes.txt");
  // The stem of "MyApp" is lowercased, and the family is Folder even though the main bytes are
  // text.
  EXPECT_EQ(r->identity_seed, identity_seed("stem:myapp|Folder|"));
  EXPECT_EQ(testing::check_analysis(*r), "");
  // A main range beyond the buffer is cut to it rather than read past the end.
  const auto wild = analyse_bytes(
      "MyApp", bytes, FolderLayout{files, std::pair<std::uint64_t, std::uint64_t>{4000, 1u << 30}});
  EXPECT_TRUE(wild.has_value());
}

TEST(IdentityText, Cases) {
  const std::vector<Library> none;
  EXPECT_EQ(identity_text("Setup-2.3.exe", Family::Pe, none, std::nullopt, std::nullopt),
            "stem:setup|Pe|");
  const std::vector<Library> libs = {{"KERNEL32.dll", 3}, {"user32.dll", 1}, {"kernel32.dll", 0}};
  // Library names are lowercased, merged regardless of case, sorted and joined with commas; their
  // counts play no part.
  EXPECT_EQ(identity_text("Setup-2.3.exe", Family::Pe, libs, std::nullopt, std::nullopt),
            "stem:setup|Pe|kernel32.dll,user32.dll");
  // A product takes the place of the stem, the family and the libraries; the company follows the
  // bar, or nothing when there is none.
  EXPECT_EQ(identity_text("x.exe", Family::Pe, libs, std::string("Foo Viewer"), std::nullopt),
            "product:foo viewer|");
  // Lowercasing applies to non-ASCII UTF-8 letters as well.
  EXPECT_EQ(
      identity_text("x", Family::Pe, none, std::string("\xCE\xA3OFT"), std::string("ACME Corp")),
      "product:\xCF\x83oft|acme corp");
  // The identity keeps only letters, so the leading dot that file_stem keeps is dropped here.
  EXPECT_EQ(identity_text(".profile", Family::Text, none, std::nullopt, std::nullopt),
            "stem:profile|Text|");
  // An empty name still gives an identity text, with an empty stem.
  EXPECT_EQ(identity_text("", Family::Unknown, none, std::nullopt, std::nullopt), "stem:|Unknown|");
  // A prefix sorts before its extensions; the final sigma survives in library names.
  const std::vector<Library> sorted = {{"libc.so.6", 0}, {"libc.so", 0}, {"\xCE\x9F\xCE\xA3", 0}};
  EXPECT_EQ(identity_text("prog", Family::Elf, sorted, std::nullopt, std::nullopt),
            "stem:prog|Elf|libc.so,libc.so.6,\xCE\xBF\xCF\x82");
}

TEST(FileStem, Cases) {
  // A name that is only a leading dot and letters has no extension.
  EXPECT_EQ(file_stem(".profile"), ".profile");
  EXPECT_EQ(file_stem("a.b.c"), "a.b");
  EXPECT_EQ(file_stem("dir/Setup-2.3.exe"), "Setup-2.3");
  EXPECT_EQ(file_stem("noext"), "noext");
  EXPECT_EQ(file_stem("trailing."), "trailing");
  // A trailing slash is ignored; a name with no component left, or one that ends in "..", has no
  // stem.
  EXPECT_EQ(file_stem("folder/"), "folder");
  EXPECT_EQ(file_stem(""), std::nullopt);
  EXPECT_EQ(file_stem("/"), std::nullopt);
  EXPECT_EQ(file_stem("a/.."), std::nullopt);
  // An invalid UTF-8 byte becomes the replacement character.
  EXPECT_EQ(file_stem("bad\xFF.bin"), "bad\xEF\xBF\xBD");
}

TEST(IdentitySeed, IsSplitMixOfFnv1a) {
  // FNV-1a of the empty text is the offset basis.
  EXPECT_EQ(identity_seed(""), platform::splitmix64(0xCBF29CE484222325ull));
  // FNV-1a("a") = 0xAF63DC4C8601EC8C.
  EXPECT_EQ(identity_seed("a"), platform::splitmix64(0xAF63DC4C8601EC8Cull));
}

TEST(DataSeed, ReadsTheFirstEightBytesLittleEndian) {
  Sha256Digest d{};
  // The digest holds bytes 1 to 32; the first eight, read with the lowest address as the lowest
  // byte, give 0x0807060504030201.
  for (std::uint8_t i = 0; i < 32; ++i) d[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(data_seed(d), 0x0807060504030201ull);
}

TEST(DisplayName, ProductStemOrWholeName) {
  Analysis a;
  a.name = "Setup-2.3.exe";
  EXPECT_EQ(display_name(a), "Setup-2.3");
  a.product = "Foo Viewer";
  // A product takes priority over the file name.
  EXPECT_EQ(display_name(a), "Foo Viewer");
  a.product.reset();
  a.name = "/";
  // "/" has no stem, so the whole name is shown.
  EXPECT_EQ(display_name(a), "/");
}

TEST(HexString, AppendsLowerCasePairs) {
  std::string out = "x";
  // Appended to what the string holds, two lower-case digits per byte, a leading zero included.
  hex_string(ByteVec{0x0F, 0xA0, 0x00, 0xFF}, out);
  EXPECT_EQ(out, "x0fa000ff");
}

TEST(RegionAt, BisectsAndClampsToTheNearestRegion) {
  Analysis a;
  // With no regions the result is still index 0.
  EXPECT_EQ(region_at(a, 5), 0u);
  a.regions = {Region{"a", 10, 10}, Region{"b", 20, 30}, Region{"c", 60, 5}};
  EXPECT_EQ(region_at(a, 0), 0u);  // before the first region
  EXPECT_EQ(region_at(a, 10), 0u);
  EXPECT_EQ(region_at(a, 19), 0u);
  EXPECT_EQ(region_at(a, 20), 1u);
  EXPECT_EQ(region_at(a, 49), 1u);
  EXPECT_EQ(region_at(a, 55), 2u);  // in the hole after "b": the next region
  EXPECT_EQ(region_at(a, 64), 2u);
  EXPECT_EQ(region_at(a, 1000), 2u);  // beyond the last region
}

// The byte profile is taken to hold 1024 windows here, so one window covers 100000 / 1024, about
// 97.66 bytes.
TEST(RangeHistogram, EstimatesFromTheProfile) {
  const ByteVec bytes = testing::mixed_fixture(100'000);
  const Analysis a = analyse("r.bin", bytes);
  const auto none = range_histogram(a, 50, 50);
  EXPECT_EQ(std::accumulate(none.begin(), none.end(), 0.0), 0.0);
  const auto whole = range_histogram(a, 0, a.size);
  EXPECT_NEAR(std::accumulate(whole.begin(), whole.end(), 0.0), 100'000.0, 1e-6);
  for (int k = 0; k < 256; ++k)
    EXPECT_NEAR(whole[static_cast<std::size_t>(k)],
                static_cast<double>(a.histogram[static_cast<std::size_t>(k)]), 1e-6);
  // Half of one profile window counts half of its bytes.
  const double width = 100'000.0 / 1024.0;
  // The first 48 bytes take about half of window 0: more than nothing, less than a whole window.
  const auto half = range_histogram(a, 0, static_cast<std::uint64_t>(width / 2));
  EXPECT_GT(std::accumulate(half.begin(), half.end(), 0.0), 0.0);
  EXPECT_LT(std::accumulate(half.begin(), half.end(), 0.0), width);
  Analysis empty;
  // A default record has no profile, so every count is zero.
  const auto nothing = range_histogram(empty, 0, 10);
  EXPECT_EQ(std::accumulate(nothing.begin(), nothing.end(), 0.0), 0.0);
}

// The estimate written plainly, every count of every overlapping window added.
std::array<double, 256> plain_range_histogram(const Analysis& a, std::uint64_t from,
                                              std::uint64_t to) {
  // Reference for range_histogram: each window overlapping [from, to) adds its counts scaled by
  // the fraction of the window inside the range. With size 4093 and 1024 windows the width is
  // about 3.997; from 10 to 14 gives first = 2 and end = ceil(3.50) = 4, so window 2 adds about
  // 0.498 of its counts and window 3 about 0.503.
  std::array<double, 256> out{};
  if (from >= to || a.byte_profile.empty()) return out;
  const std::uint64_t p = a.byte_profile.size();
  const double width = static_cast<double>(a.size) / static_cast<double>(p);
  const double fa = static_cast<double>(from);
  const double fb = static_cast<double>(to);
  const std::uint64_t first = std::min(p - 1, fmath::sat_u64(fa / width));
  const std::uint64_t c = fmath::sat_u64(fmath::ceil(fb / width));
  // Window first is always visited, even when the ceiling of the end does not lie beyond it.
  const std::uint64_t end = c <= first ? first + 1 : std::min(c, p);
  for (std::uint64_t i = first; i < end; ++i) {
    const double ws = static_cast<double>(i) * width;
    const double w = fmath::max(fmath::min(fb, width + ws) - fmath::max(fa, ws), 0.0) / width;
    // The negated test also skips NaN weights, such as the 0 / 0 of a record of size 0.
    if (!(w > 0.0)) continue;
    for (std::size_t k = 0; k < 256; ++k) out[k] += static_cast<double>(a.byte_profile[i][k]) * w;
  }
  return out;
}

// Bit patterns rather than values are compared, so a different rounding, a negative zero or a NaN
// all show as a difference.
std::vector<std::uint64_t> bits_of(const std::array<double, 256>& h) {
  std::vector<std::uint64_t> bits;
  for (double v : h) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

// Sparse windows (a few byte values each, as in a small input), dense ones, and a record of size
// 0 (every window weight 0 / 0): the sums match the plain ones bit for bit.
TEST(RangeHistogram, SkippingZeroCountsChangesNoSum) {
  // A fixed splitmix sequence, so every run draws the same windows and ranges.
  std::uint64_t state = 11;
  const auto next = [&] { return state = platform::splitmix64(state); };
  // Each window gets this many increments at random byte values, from very sparse to dense.
  for (const std::uint32_t used : {1u, 4u, 40u, 256u}) {
    Analysis a;
    a.size = 4093;
    a.byte_profile.resize(1024);
    for (ProfileCounts& w : a.byte_profile) {
      w.fill(0);
      for (std::uint32_t k = 0; k < used; ++k) w[next() % 256] += 1 + next() % 1000;
    }
    for (int r = 0; r < 200; ++r) {
      // Ranges may start past the size of 4093 and may be empty, when the drawn length is 0.
      const std::uint64_t from = next() % 4200;
      const std::uint64_t to = from + next() % 300;
      EXPECT_EQ(bits_of(range_histogram(a, from, to)), bits_of(plain_range_histogram(a, from, to)))
          << used << " " << from << " " << to;
    }
  }
  // A record of size 0 with counts only in its first window: the window width is 0 and every
  // weight 0 / 0.
  Analysis zero_size;
  zero_size.byte_profile.resize(4);
  zero_size.byte_profile[0].fill(0);
  zero_size.byte_profile[0][7] = 3;
  const auto got = range_histogram(zero_size, 0, 10);
  EXPECT_EQ(bits_of(got), bits_of(plain_range_histogram(zero_size, 0, 10)));
}

TEST(ProgramEntry, KeptOnlyInsideTheInput) {
  ByteVec bytes(100);
  std::iota(bytes.begin(), bytes.end(), 0);
  // Near the end the entry bytes stop at the input's end: 10 bytes from offset 90.
  const ProgramEntry near_end = program_entry(bytes, 90);
  EXPECT_EQ(near_end.offset, 90u);
  EXPECT_EQ(near_end.bytes, ByteVec(bytes.begin() + 90, bytes.end()));
  const ProgramEntry inside = program_entry(bytes, 4);
  EXPECT_EQ(inside.bytes.size(), 32u);
  EXPECT_EQ(inside.bytes.front(), 4);
  // An offset at or past the end gives neither an offset nor bytes.
  for (std::uint64_t out_of_range : {100ull, 1000ull, ~0ull}) {
    const ProgramEntry e = program_entry(bytes, out_of_range);
    EXPECT_FALSE(e.offset.has_value());
    EXPECT_TRUE(e.bytes.empty());
  }
  EXPECT_FALSE(program_entry(bytes, std::nullopt).offset.has_value());
}

TEST(CloneRegionSpans, IsADeepCopy) {
  std::vector<RegionSpan> spans = {{"a", 0, 1, RegionKind::Code}};
  auto copy = clone_region_spans(spans);
  // A change to the original after the copy must not reach the copy.
  spans[0].name = "changed";
  EXPECT_EQ(copy[0].name, "a");
}

}  // namespace
}  // namespace morvale::analysis
namespace morvale::analysis {
namespace {

TEST(AnalyseBytes, FolderTakesTheMainProgramsFacts) {
  const ByteVec exe = testing::pe_fixture(true);
  ByteVec bytes(3000, 'n');
  const std::uint64_t start = bytes.size();
  bytes.insert(bytes.end(), exe.begin(), exe.end());
  // The main range covers exactly the bytes of bin/tool.exe, placed after 3000 bytes of text.
  const std::vector<RegionSpan> files = {{"notes.txt", 0, start, RegionKind::TextData},
                                         {"bin/tool.exe", start, exe.size(), RegionKind::Code}};
  const auto r = analyse_bytes(
      "Tool Folder", bytes,
      FolderLayout{files, std::pair<std::uint64_t, std::uint64_t>{start, bytes.size()}});
  ASSERT_TRUE(r.has_value());
  // detect_structure on the executable alone gives the facts the folder should borrow.
  const StructureInfo m = detect_structure(exe, "");
  ASSERT_EQ(m.family, Family::Pe);
  EXPECT_EQ(r->family, Family::Folder);
  EXPECT_EQ(r->kind_label, "application folder (2 files)");
  EXPECT_EQ(r->arch_label, m.arch_label);
  EXPECT_EQ(r->libraries, m.libraries);
  EXPECT_EQ(r->product, m.product);
  EXPECT_EQ(r->company, m.company);
  EXPECT_EQ(r->version, m.version);
  EXPECT_EQ(r->export_count, m.export_count);
  // The folder keeps its own offsets: none.
  EXPECT_FALSE(r->entry_offset.has_value());
  EXPECT_FALSE(r->import_table_offset.has_value());
  // The identity is built from the folder's own name and family but the main program's libraries,
  // product and company.
  const std::string identity =
      identity_text("Tool Folder", Family::Folder, m.libraries, m.product, m.company);
  EXPECT_EQ(identity.starts_with("product:"), m.product.has_value());
  if (!m.product) {
    // Without a product the space is dropped from the stem, as only letters are kept.
    EXPECT_TRUE(identity.starts_with("stem:toolfolder|Folder|"));
  }
  EXPECT_EQ(r->identity_seed, identity_seed(identity));
  EXPECT_EQ(testing::check_analysis(*r), "");
}

}  // namespace
}  // namespace morvale::analysis
