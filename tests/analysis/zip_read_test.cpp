/*
 * Exercises read_zip, which takes a whole file's bytes and its extension and returns a
 * StructureInfo whose regions cover each entry and then the central directory. A region's kind
 * comes from kind_by_extension on the entry name, except that Data turns into Compressed when the
 * entry's method is not 0. Two tests also read a JAR and a wheel found on the machine, skipping
 * when none is installed. They check the label, the region layout and a manifest's kind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"
#include "detail/formats/zip.hpp"
#include "support/zip_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::ZipBuilder;

// One entry name, its compression method, and the region kind read_zip should give it.
struct KindCase {
  std::string name;
  std::uint16_t method;
  RegionKind kind;
};

class ZipEntryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ZipEntryKind, FollowsTheExtensionAndMarksPackedData) {
  ZipBuilder zip;
  zip.add(GetParam().name, "content", GetParam().method);
  const auto info = read_zip(zip.finish(), "");
  ASSERT_TRUE(info);
  // Only one entry is added and there is no prefix stub, so region 0 is that entry.
  EXPECT_EQ(info->regions.at(0).kind, GetParam().kind);
}

// Methods 8 and 14 both turn Data into Compressed, while the image, dex, signature and XML names
// keep their own kinds under method 8.
INSTANTIATE_TEST_SUITE_P(Cases, ZipEntryKind,
                         ::testing::Values(KindCase{"data.bin", 0, RegionKind::Data},
                                           KindCase{"data.bin", 8, RegionKind::Compressed},
                                           KindCase{"noextension", 14, RegionKind::Compressed},
                                           KindCase{"image.png", 8, RegionKind::Resources},
                                           KindCase{"classes.dex", 8, RegionKind::Code},
                                           KindCase{"META-INF/CERT.RSA", 8, RegionKind::Signature},
                                           KindCase{"res/Strings.XML", 8, RegionKind::TextData},
                                           KindCase{"lib/libfoo.so.1", 0, RegionKind::Data}));

TEST(ReadZip, MalformedZipsGiveNothing) {
  ZipBuilder zip;
  zip.add("a.txt", "hello");
  ByteVec bytes = zip.finish();
  EXPECT_TRUE(read_zip(bytes, ""));
  bytes.resize(bytes.size() + 70'000, 0);
  // The 70,000 trailing bytes leave the end record farther from the end than the longest comment
  // allows, so no directory is found.
  EXPECT_FALSE(read_zip(bytes, ""));
  // An archive with no entries also gives nothing.
  EXPECT_FALSE(read_zip(ZipBuilder{}.finish(), ""));
}

TEST(ReadZip, EveryEntryGetsTheKindOfItsOwnExtension) {
  // Names whose extensions look alike in ways that matter: case, dot-files, dots in folder
  // names, separators of both kinds, and more distinct extensions than are remembered at once.
  std::vector<std::string> names = {
      "a.txt", "b.TXT", ".txt", "dir/.txt", "dir\\.png", "dir.png/README", "x.png\\y",
      "..",    "a/..",  "p.",   "noext",    "Q.PNG",     "libfoo.so.1",    "w.so"};
  // Even i gives ".e" and odd i gives ".dll", each with i % 20 appended, so i and i + 20 share one
  // of 20 extensions: i = 3 gives "f3.dll3" and i = 23 gives "f23.dll3".
  for (int i = 0; i < 40; ++i)
    names.push_back("f" + std::to_string(i) + (i % 2 ? ".dll" : ".e") + std::to_string(i % 20));
  // Repeats the 14 hand-written names, so each of them occurs twice, far apart.
  for (int i = 0; i < 14; ++i) names.push_back(names[static_cast<std::size_t>(i)]);
  ZipBuilder zip;
  // Every third entry, starting with the first, is packed with method 8.
  for (std::size_t i = 0; i < names.size(); ++i) zip.add(names[i], "x", i % 3 == 0 ? 8 : 0);
  const auto info = read_zip(zip.finish(), "");
  ASSERT_TRUE(info);
  // There is one region per entry plus the central directory, and no prefix stub.
  ASSERT_EQ(info->regions.size(), names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    RegionKind expected = kind_by_extension(names[i]);
    // Mirrors read_zip's rule that packed data reported as Data becomes Compressed.
    if (expected == RegionKind::Data && i % 3 == 0) expected = RegionKind::Compressed;
    EXPECT_EQ(info->regions[i].name, names[i]);
    EXPECT_EQ(info->regions[i].kind, expected) << names[i];
  }
}

// Every byte range lies inside the buffer, the ranges are in order, and the directory closes the
// file.
void expect_well_formed_regions(const StructureInfo& info, std::uint64_t size) {
  ASSERT_FALSE(info.regions.empty());
  std::uint64_t pos = 0;
  for (const RegionSpan& r : info.regions) {
    // Ranges may leave gaps between them but must not overlap or go backwards.
    EXPECT_GE(r.offset, pos) << r.name;
    EXPECT_GT(r.size, 0u) << r.name;
    EXPECT_LE(r.size, size - r.offset) << r.name;
    pos = r.offset + r.size;
  }
  EXPECT_EQ(info.regions.back().name, "central directory");
  // The last range, the central directory, must end exactly at the end of the file.
  EXPECT_EQ(pos, size);
}

std::optional<ByteVec> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep the first iterator from being parsed as a function declaration.
  return ByteVec((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first file with the given extension found under the given folders, searching a bounded number
// of entries.
std::optional<std::filesystem::path> find_installed(std::initializer_list<const char*> roots,
                                                    std::string_view ext) {
  for (const char* root : roots) {
    // The error_code overloads report a missing or unreadable root instead of throwing, and that
    // root is then skipped.
    std::error_code ec;
    auto it = std::filesystem::recursive_directory_iterator(
        root, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    // At most 20,000 entries are visited under each root.
    int budget = 20'000;
    for (; it != std::filesystem::recursive_directory_iterator() && budget-- > 0;
         it.increment(ec)) {
      if (ec) break;
      // extension() keeps its leading dot, so ext must be given as ".jar" or ".whl".
      if (it->is_regular_file(ec) && it->path().extension() == ext) return it->path();
    }
  }
  return std::nullopt;
}

TEST(ReadZip, InstalledJavaArchive) {
  const auto path = find_installed({"/usr/share/java", "/usr/share/maven-repo"}, ".jar");
  if (!path) GTEST_SKIP() << "no .jar installed";
  const auto bytes = read_file(*path);
  ASSERT_TRUE(bytes);
  const auto info = read_zip(*bytes, "jar");
  ASSERT_TRUE(info) << *path;
  EXPECT_EQ(info->kind_label, "Java archive (JAR)");
  expect_well_formed_regions(*info, bytes->size());
  // The manifest must appear as its own region under its full path and be treated as text.
  const auto manifest = std::ranges::find(info->regions, "META-INF/MANIFEST.MF", &RegionSpan::name);
  ASSERT_NE(manifest, info->regions.end()) << *path;
  EXPECT_EQ(manifest->kind, RegionKind::TextData);
}

TEST(ReadZip, InstalledPythonWheel) {
  const auto path =
      find_installed({"/usr/share/python-wheels", "/usr/lib/python3/dist-packages"}, ".whl");
  if (!path) GTEST_SKIP() << "no .whl installed";
  const auto bytes = read_file(*path);
  ASSERT_TRUE(bytes);
  const auto info = read_zip(*bytes, "whl");
  ASSERT_TRUE(info) << *path;
  EXPECT_EQ(info->kind_label, "Python wheel");
  expect_well_formed_regions(*info, bytes->size());
}

}  // namespace
}  // namespace morvale::analysis
