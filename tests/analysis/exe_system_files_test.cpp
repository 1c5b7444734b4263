// Real compiler and linker outputs as fixtures: this machine's own ELF files, and the ELF and
// Mach-O test data of the Go toolchain's sources when that package is installed. Each test
// skips when its files are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "detail/formats/readers.hpp"
#include "support/sweep.hpp"
#include "support/analysis_invariants.hpp"

namespace morvale::analysis {
namespace {

// Reads the whole file; nullopt when it cannot be opened, which the tests take as absent and skip.
std::optional<std::vector<std::uint8_t>> load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True when some region has both the name and the kind.
bool has_region(const StructureInfo& info, std::string_view name, RegionKind kind) {
  return std::any_of(info.regions.begin(), info.regions.end(),
                     [&](const RegionSpan& r) { return r.name == name && r.kind == kind; });
}

bool has_library(const StructureInfo& info, std::string_view name) {
  return std::any_of(info.libraries.begin(), info.libraries.end(),
                     [&](const Library& l) { return l.name == name; });
}

struct SystemElf {
  const char* path;
  const char* label;
  bool needs_libc;
};

TEST(SystemElfFiles, ReadAsTheirKind) {
  const std::vector<SystemElf> files{
      {"/bin/ls", "ELF 64-bit PIE executable", true},
      {"/usr/lib/x86_64-linux-gnu/libc.so.6", "ELF 64-bit PIE executable",
       false},  // runnable: has an interpreter
      {"/usr/lib/x86_64-linux-gnu/libm.so.6", "ELF 64-bit shared library", true},
      {"/usr/lib/x86_64-linux-gnu/crt1.o", "ELF 64-bit object file", false},
      {"/usr/lib/x86_64-linux-gnu/Scrt1.o", "ELF 64-bit object file", false},
  };
  // Each file is optional: a missing one is passed over, and the test skips only when none loads.
  int seen = 0;
  for (const SystemElf& f : files) {
    const auto bytes = load(f.path);
    if (!bytes) continue;
    ++seen;
    const auto info = read_elf(*bytes);
    ASSERT_TRUE(info.has_value()) << f.path;
    EXPECT_EQ(info->kind_label, f.label) << f.path;
    EXPECT_EQ(info->arch_label, "x86-64") << f.path;
    EXPECT_EQ(info->regions.front().name, "ELF header");
    EXPECT_TRUE(has_region(*info, ".text", RegionKind::Code)) << f.path;
    EXPECT_EQ(testing::check_regions_inside(info->regions, bytes->size()), "");
    // libc.so.6 and the object files are exempt; the rest must list libc.so.6, and every library
    // they list must have a count of at least 1.
    if (f.needs_libc) {
      EXPECT_TRUE(has_library(*info, "libc.so.6")) << f.path;
      for (const Library& l : info->libraries) EXPECT_GE(l.count, 1u);
    }
    // Any label ending in executable must come with an entry inside the file.
    if (std::string_view(f.label).ends_with("executable")) {
      ASSERT_TRUE(info->entry_offset.has_value()) << f.path;
      EXPECT_LT(*info->entry_offset, bytes->size());
    }
  }
  if (seen == 0) GTEST_SKIP() << "no x86-64 system ELF files on this machine";
  // Loaded again on its own, so this count is checked whenever libc.so.6 exists.
  if (const auto libc = load("/usr/lib/x86_64-linux-gnu/libc.so.6")) {
    const auto info = read_elf(*libc);
    ASSERT_TRUE(info.has_value());
    EXPECT_GT(info->export_count, 1000u);  // the C library exports thousands of functions
  }
}

// Every prefix that read_elf accepts must report regions inside the prefix; rejected prefixes
// pass.
TEST(SystemElfFiles, EveryPrefixOfARealFileIsReadSafely) {
  const auto bytes = load("/bin/ls");
  if (!bytes) GTEST_SKIP() << "/bin/ls is absent";
  // Cuts at a spread of lengths, including every length of the headers.
  const testing::Cuts cuts{.to = bytes->size() - 1,
                           .step = [](std::size_t n) { return n + (n < 4096 ? 1 : 4093); }};
  testing::for_each_cut(*bytes, cuts, [](const testing::ByteVec& cut) {
    if (const auto info = read_elf(cut)) {
      EXPECT_EQ(testing::check_regions_inside(info->regions, cut.size()), "");
    }
  });
}

// Mach-O files that some packaged SDKs carry for macOS users.
TEST(SystemMachoFiles, ReadAsTheirKind) {
  // Root of the packaged SDK's platform files; each of the two files below is optional.
  const std::filesystem::path sdk = "/usr/lib/google-cloud-sdk/platform";
  int seen = 0;
  if (const auto fat = load(sdk / "gsutil/third_party/crcmod_osx/crcmod/_crcfunext.so")) {
    ++seen;
    const auto info = read_universal(*fat);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind_label, "universal binary (2 architectures)");
    EXPECT_EQ(info->arch_label, "x86 + x86-64");
    EXPECT_TRUE(has_library(*info, "libSystem.B.dylib"));
    EXPECT_TRUE(has_region(*info, "__TEXT,__text", RegionKind::Code));
    // __LINKEDIT is expected as a Debug region, not Data.
    EXPECT_TRUE(has_region(*info, "__LINKEDIT", RegionKind::Debug));
    EXPECT_GE(info->export_count, 1u);
    EXPECT_EQ(testing::check_regions_inside(info->regions, fat->size()), "");
  }
  const char* dylib =
      "google_appengine/google/appengine/tools/java/jetty94/jetty-home/lib/setuid/libsetuid-osx.so";
  if (const auto lib = load(sdk / dylib)) {
    ++seen;
    const auto info = read_macho_file(*lib);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind_label, "Mach-O 64-bit dynamic library");
    EXPECT_EQ(info->arch_label, "x86-64");
    ASSERT_FALSE(info->libraries.empty());
    EXPECT_EQ(info->libraries.front().name, "libSystem.B.dylib");
    EXPECT_GE(info->libraries.front().count, 1u);  // counted from the bind streams
    EXPECT_GE(info->export_count, 1u);
    EXPECT_TRUE(has_region(*info, "__DATA_CONST,__got", RegionKind::Data));
    EXPECT_EQ(testing::check_regions_inside(info->regions, lib->size()), "");
  }
  if (seen == 0) GTEST_SKIP() << "no Mach-O files on this machine";
}

// Root of the Go source tree whose testdata directories hold the ELF and Mach-O samples.
const std::filesystem::path GO_SRC = "/usr/lib/go-1.19/src";

struct GoFixture {
  const char* path;
  const char* label;
  const char* arch;
};

TEST(GoTestdata, ElfFiles) {
  // sparc64 is outside the reader's machine table, so its expected label is unknown CPU.
  const std::vector<GoFixture> files{
      {"debug/elf/testdata/gcc-386-freebsd-exec", "ELF 32-bit executable", "x86"},
      {"debug/elf/testdata/gcc-amd64-linux-exec", "ELF 64-bit executable", "x86-64"},
      {"debug/elf/testdata/go-relocation-test-gcc441-x86-64.obj", "ELF 64-bit object file",
       "x86-64"},
      {"debug/elf/testdata/go-relocation-test-gcc482-aarch64.obj", "ELF 64-bit object file",
       "ARM64"},
      {"debug/elf/testdata/go-relocation-test-gcc492-mips64.obj", "ELF 64-bit object file", "MIPS"},
      {"debug/elf/testdata/go-relocation-test-gcc531-s390x.obj", "ELF 64-bit object file", "s390"},
      {"debug/elf/testdata/go-relocation-test-gcc620-sparc64.obj", "ELF 64-bit object file",
       "unknown CPU"},
  };
  int seen = 0;
  for (const GoFixture& f : files) {
    const auto bytes = load(GO_SRC / f.path);
    if (!bytes) continue;
    ++seen;
    const auto info = read_elf(*bytes);
    ASSERT_TRUE(info.has_value()) << f.path;
    EXPECT_EQ(info->kind_label, f.label) << f.path;
    EXPECT_EQ(info->arch_label, f.arch) << f.path;
    EXPECT_EQ(testing::check_regions_inside(info->regions, bytes->size()), "");
  }
  if (seen == 0) GTEST_SKIP() << "the Go sources' test data are not installed";
}

TEST(GoTestdata, MachoAndUniversalFiles) {
  const std::vector<GoFixture> files{
      {"debug/macho/testdata/gcc-386-darwin-exec", "Mach-O 32-bit executable", "x86"},
      {"debug/macho/testdata/gcc-amd64-darwin-exec", "Mach-O 64-bit executable", "x86-64"},
      {"debug/macho/testdata/clang-386-darwin.obj", "Mach-O 32-bit object file", "x86"},
      {"debug/macho/testdata/clang-amd64-darwin.obj", "Mach-O 64-bit object file", "x86-64"},
      {"debug/macho/testdata/fat-gcc-386-amd64-darwin-exec", "universal binary (2 architectures)",
       "x86 + x86-64"},
  };
  int seen = 0;
  for (const GoFixture& f : files) {
    const auto bytes = load(GO_SRC / f.path);
    if (!bytes) continue;
    ++seen;
    // The universal sample is picked out by its label and goes to read_universal; the others go to
    // read_macho_file.
    const bool fat = std::string_view(f.label).starts_with("universal");
    const auto info = fat ? read_universal(*bytes) : read_macho_file(*bytes);
    ASSERT_TRUE(info.has_value()) << f.path;
    EXPECT_EQ(info->kind_label, f.label) << f.path;
    EXPECT_EQ(info->arch_label, f.arch) << f.path;
    EXPECT_EQ(testing::check_regions_inside(info->regions, bytes->size()), "");
    // Object files are exempt: they need neither libSystem.B.dylib nor an entry.
    if (std::string_view(f.label).ends_with("executable") || fat) {
      EXPECT_TRUE(has_library(*info, "libSystem.B.dylib")) << f.path;
      EXPECT_TRUE(info->entry_offset.has_value()) << f.path;
    }
  }
  if (seen == 0) GTEST_SKIP() << "the Go sources' test data are not installed";
}

}  // namespace
}  // namespace morvale::analysis
