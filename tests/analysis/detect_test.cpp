/*
 * Exercises detect_structure, which maps a byte buffer and a file name to a StructureInfo of
 * family, kind label and regions, together with the naming and counting helpers behind it. A
 * buffer whose magic is present but whose header no reader accepts is judged by the text test
 * instead, which counts text bytes in at most the first 64 KiB and needs more than 95 % of them.
 * For text, the label comes from the lower-case extension of the name.
 */
#include "detail/formats/detect.hpp"

#include <gtest/gtest.h>

#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"
#include "support/bytes.hpp"

namespace morvale::analysis {
namespace {

using testing::bytes_of;
using testing::ByteVec;

// "notes" has no extension, so the label is plain "text"; a single NUL fails the text test and
// yields no regions.
TEST(DetectStructure, TinyBuffersGoStraightToTheTextTest) {
  const StructureInfo ab = detect_structure(bytes_of("ab"), "notes");
  EXPECT_EQ(ab.family, Family::Text);
  EXPECT_EQ(ab.kind_label, "text");
  const StructureInfo zero = detect_structure(ByteVec{0}, "x");
  EXPECT_EQ(zero.family, Family::Unknown);
  EXPECT_EQ(zero.kind_label, "binary file");
  EXPECT_TRUE(zero.regions.empty());
}

// Under 64 bytes a leading "MZ" is not read as an executable header, so the printable note is
// text, labelled by its .txt extension.
TEST(DetectStructure, ShortMzIsNotAnExecutable) {
  ByteVec b = bytes_of("MZ this is a short printable note");
  ASSERT_LT(b.size(), 64u);
  const StructureInfo s = detect_structure(b, "readme.txt");
  EXPECT_EQ(s.family, Family::Text);
  EXPECT_EQ(s.kind_label, "text document");
}

TEST(DetectStructure, RejectedHeadersFallThroughToBinaryFile) {
  // Magic numbers followed by garbage that no reader accepts.
  const ByteVec elf = {0x7F, 'E', 'L', 'F', 0, 0, 0, 0, 0xFF, 0xFE, 0, 1, 2, 3, 4, 5};
  const ByteVec fat = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0};
  const ByteVec macho = {0xCF, 0xFA, 0xED, 0xFE, 1, 0, 0, 0, 0, 0, 0, 0};
  for (const ByteVec& b : {elf, fat, macho}) {
    const StructureInfo s = detect_structure(b, "prog");
    EXPECT_EQ(s.family, Family::Unknown);
    EXPECT_EQ(s.kind_label, "binary file");
  }
}

TEST(DetectStructure, ArchiveMagicAloneIsAnArchive) {
  const StructureInfo s = detect_structure(bytes_of("!<arch>\n"), "libx.a");
  EXPECT_EQ(s.family, Family::Archive);
  EXPECT_EQ(s.kind_label, "static library archive");
}

TEST(DetectStructure, OleNeedsAllEightSignatureBytes) {
  ByteVec ole = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  ole.resize(512, 0);
  const StructureInfo msi = detect_structure(ole, "C:\\dist\\Setup.MSI");
  EXPECT_EQ(msi.family, Family::Ole);
  EXPECT_EQ(msi.kind_label, "Windows Installer package");
  EXPECT_TRUE(msi.regions.empty());
  EXPECT_EQ(detect_structure(ole, "fix.msp").kind_label, "Windows Installer patch");
  EXPECT_EQ(detect_structure(ole, "doc.xls").kind_label, "OLE compound file");
  // Seven bytes: too short for the signature; they are mostly text bytes (≥ 0x80 counts).
  const ByteVec seven(ole.begin(), ole.begin() + 7);
  // Five of the seven bytes are ≥ 0x80 and two are control bytes, and 5/7 is under the threshold.
  EXPECT_EQ(detect_structure(seven, "Setup.msi").family, Family::Unknown);
}

// 5 control bytes leave 95 text bytes of 100, which fails; restoring b[0] makes 96.
TEST(DetectStructure, TextTestNeedsMoreThanNinetyFivePercent) {
  // 100 bytes with 5 control bytes: exactly 95 % is not enough; 4 control bytes is.
  ByteVec b(100, 'a');
  for (int i = 0; i < 5; ++i) b[static_cast<std::size_t>(i * 20)] = 1;
  EXPECT_EQ(detect_structure(b, "a.py").family, Family::Unknown);
  b[0] = 'a';
  EXPECT_EQ(detect_structure(b, "a.py").kind_label, "Python script");
  // Only the first 64 KiB count.
  ByteVec big(65'536, 'x');
  // The first 65,536 bytes are 'x'; the 134,464 zero bytes after them lie outside the counted
  // window.
  big.resize(200'000, 0);
  EXPECT_EQ(detect_structure(big, "big").family, Family::Text);
}

// Keys match exactly and case-sensitively: "PY" falls to the default "text document", and only the
// empty extension gives "text".
TEST(TextLabel, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "text"},
      {"py", "Python script"},
      {"js", "JavaScript source"},
      {"mjs", "JavaScript source"},
      {"cjs", "JavaScript source"},
      {"sh", "shell script"},
      {"bash", "shell script"},
      {"rb", "Ruby script"},
      {"pl", "Perl script"},
      {"ps1", "PowerShell script"},
      {"psm1", "PowerShell script"},
      {"bat", "batch script"},
      {"cmd", "batch script"},
      {"lua", "Lua script"},
      {"txt", "text document"},
      {"PY", "text document"},
  };
  for (auto [ext, label] : cases) EXPECT_EQ(text_label(ext), label) << ext;
}

// Tab, line feed and carriage return (9, 10, 13), the 95 printable bytes 32..126 and the 128 bytes
// from 0x80 count; vertical tab, form feed, NUL and DEL do not.
TEST(CountTextBytes, CountsTabsLineEndsPrintableAndHighBytes) {
  ByteVec all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(count_text_bytes(all), 3u + 95u + 128u);
  EXPECT_EQ(count_text_bytes(ByteVec{9, 10, 13, 11, 12, 0, 127}), 3u);
}

// Only what follows the last dot counts, so "libfoo.so.1" has extension "1" and falls to Data, as
// do ".png" and "archive.tar.", whose extensions are empty.
TEST(KindByExtension, UsesTheLowerCaseExtensionOfTheName) {
  const std::pair<const char*, RegionKind> cases[] = {
      {"libfoo.so.1", RegionKind::Data},
      {"photo.JPEG", RegionKind::Resources},
      {"README", RegionKind::Data},
      {"lib/arm64/libgame.so", RegionKind::Code},
      {"classes.dex", RegionKind::Code},
      {"Foo.DLL", RegionKind::Code},
      {"app.pdb", RegionKind::Debug},
      {"META-INF/CERT.RSA", RegionKind::Signature},
      {"META-INF/MANIFEST.MF", RegionKind::TextData},
      {"pkg.nuspec", RegionKind::TextData},
      {"font.woff2", RegionKind::Resources},
      {".png", RegionKind::Data},
      {"archive.tar.", RegionKind::Data},
      {"data.bin", RegionKind::Data},
  };
  for (auto [name, kind] : cases) EXPECT_EQ(kind_by_extension(name), kind) << name;
}

TEST(OleLabel, Table) {
  EXPECT_EQ(ole_label("msi"), "Windows Installer package");
  EXPECT_EQ(ole_label("msp"), "Windows Installer patch");
  EXPECT_EQ(ole_label(""), "OLE compound file");
}

// Backslash and slash both end a directory part; a dot leading or ending the last part gives no
// extension, and in "dir.d/.." the dot of "dir.d" lies in an earlier part.
TEST(LowercaseExtension, Cases) {
  EXPECT_EQ(lowercase_extension("C:\\dir\\Setup.EXE"), "exe");
  EXPECT_EQ(lowercase_extension(".bashrc"), "");
  EXPECT_EQ(lowercase_extension("x.tar."), "");
  EXPECT_EQ(lowercase_extension("archive.TAR.GZ"), "gz");
  EXPECT_EQ(lowercase_extension("dir.d/.."), "");
}

}  // namespace
}  // namespace morvale::analysis
