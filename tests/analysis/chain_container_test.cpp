#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detail/formats/detect.hpp"
#include "support/zip_builder.hpp"

namespace morvale::analysis {
namespace {

using testing::ByteVec;
using testing::ZipBuilder;

ByteVec text_zip(std::string_view prefix = {}) {
  ZipBuilder zip(prefix);
  zip.add("readme.txt", "read me");
  zip.add("notes/todo.md", "- nothing");
  return zip.finish();
}

TEST(ChainContainers, ArchiveMagicAloneIsAStaticLibrary) {
  const std::string magic = "!<arch>\n";
  const StructureInfo info = detect_structure(ByteVec(magic.begin(), magic.end()), "libx.a");
  EXPECT_EQ(info.family, Family::Archive);
  EXPECT_EQ(info.kind_label, "static library archive");
  ASSERT_EQ(info.regions.size(), 1u);
  EXPECT_EQ(info.regions[0].name, "archive header");
}

TEST(ChainContainers, ZipLabelFollowsTheFileExtension) {
  const ByteVec bytes = text_zip();
  const StructureInfo jar = detect_structure(bytes, "dir/game.JAR");
  EXPECT_EQ(jar.family, Family::Zip);
  EXPECT_EQ(jar.kind_label, "Java archive (JAR)");
  EXPECT_EQ(detect_structure(bytes, "game.zip").kind_label, "ZIP archive");
  EXPECT_EQ(detect_structure(bytes, "ext.XPI").kind_label, "browser extension");
}

TEST(ChainContainers, SelfExtractorThatIsNoPeIsAZip) {
  // "MZ" and 98 zero bytes: no PE header behind it, so the PE test fails and the ZIP test runs.
  const ByteVec bytes = text_zip("MZ" + std::string(98, '\0'));
  const StructureInfo info = detect_structure(bytes, "setup.exe");
  EXPECT_EQ(info.family, Family::Zip);
  EXPECT_EQ(info.kind_label, "self-extracting archive");
  ASSERT_FALSE(info.regions.empty());
  EXPECT_EQ(info.regions[0].name, "prefix stub");
  EXPECT_EQ(info.regions[0].kind, RegionKind::Code);
  EXPECT_EQ(info.regions[1].offset, 100u);
}

TEST(ChainContainers, ZipsThatAreNotReadableFallThrough) {
  // An end record with no entries: 22 bytes that are not text either.
  const ByteVec empty = ZipBuilder{}.finish();
  ASSERT_EQ(empty.size(), 22u);
  EXPECT_EQ(detect_structure(empty, "x.zip").kind_label, "binary file");
  // An end record too far from the end; the zero bytes after it are not text.
  ByteVec far = text_zip();
  far.resize(far.size() + 70'000, 0);
  EXPECT_EQ(detect_structure(far, "x.zip").family, Family::Unknown);
  // A broken ZIP in front of an OLE signature does not hide the OLE file.
  ByteVec ole = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  ole.resize(512, 0);
  const ByteVec tail = ZipBuilder{}.finish();
  ole.insert(ole.end(), tail.begin(), tail.end());
  const StructureInfo msi = detect_structure(ole, "Setup.MSI");
  EXPECT_EQ(msi.family, Family::Ole);
  EXPECT_EQ(msi.kind_label, "Windows Installer package");
}

}  // namespace
}  // namespace morvale::analysis