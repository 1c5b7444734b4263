/*
 * Checks zip_package_label, which names the kind of a ZIP-based package from its entry names, the
 * file's extension and its first bytes. Also checks has_entry_named, which looks up an entry by
 * its whole name with ASCII case folded. Each label case gives the names, the extension without
 * its dot and the leading bytes, and expects one label. Where rules overlap, the cases show which
 * one takes precedence, and a case that matches nothing falls back to "ZIP archive".
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "detail/formats/zip.hpp"

namespace morvale::analysis {
namespace {

// One input to zip_package_label and the label it should return.
struct LabelCase {
  std::vector<std::string_view> names;
  std::string_view extension;
  std::string_view head;  // first bytes of the file
  std::string_view label;
};

// Lets gtest print a failing case as its names, extension and expected label.
std::ostream& operator<<(std::ostream& os, const LabelCase& c) {
  os << '[';
  for (auto n : c.names) os << n << ' ';
  return os << "] ." << c.extension << " -> " << c.label;
}

class ZipPackageLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ZipPackageLabel, FirstMatchingRuleWins) {
  const LabelCase& c = GetParam();
  // The label function takes the leading bytes as Bytes, so the text head is reinterpreted as
  // unsigned bytes.
  const Bytes head(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
  EXPECT_EQ(zip_package_label(c.names, c.extension, head), c.label);
}

// The ZIP local header signature; the literal has no zero byte, so the view is four bytes long.
constexpr std::string_view PK = "PK\x03\x04";

// Precedence shown here: APK needs AndroidManifest.xml in any case plus a name ending exactly in
// ".dex", and it beats a "jar" extension and a JAR manifest. NuGet beats a wheel, and a JAR
// manifest beats an "MZ" head. "xpi" alone gives a browser extension, while "crx" also needs
// manifest.json. "war" and "ear" refine a JAR only when the manifest is present.
INSTANTIATE_TEST_SUITE_P(
    Rules, ZipPackageLabel,
    ::testing::Values(
        LabelCase{{"AndroidManifest.xml", "classes.dex"}, "zip", PK, "Android package (APK)"},
        LabelCase{{"androidmanifest.xml", "classes.dex"}, "", PK, "Android package (APK)"},
        // The manifest alone is not enough, and ".dex" is matched case-sensitively.
        LabelCase{{"AndroidManifest.xml", "res/icon.png"}, "apk", PK, "ZIP archive"},
        LabelCase{{"AndroidManifest.xml", "classes.DEX"}, "", PK, "ZIP archive"},
        LabelCase{{"AndroidManifest.xml", "a.dex", "META-INF/MANIFEST.MF"},
                  "jar",
                  PK,
                  "Android package (APK)"},
        LabelCase{{"base/manifest/AndroidManifest.xml", "base/dex/classes.dex"},
                  "",
                  PK,
                  "Android app bundle (AAB)"},
        LabelCase{{"Payload/Game.app/Info.plist"}, "", PK, "iOS app package (IPA)"},
        LabelCase{{"Payload/readme.txt", "other/x.app/y"}, "", PK, "iOS app package (IPA)"},
        LabelCase{{"payload/Game.app/Info.plist"}, "", PK, "ZIP archive"},
        LabelCase{{"Payload/Game.APP/Info.plist"}, "", PK, "ZIP archive"},
        LabelCase{{"AppxManifest.xml"}, "", PK, "MSIX / AppX package"},
        LabelCase{{"APPXBLOCKMAP.XML"}, "", PK, "MSIX / AppX package"},
        LabelCase{{"sub/AppxManifest.xml"}, "", PK, "ZIP archive"},
        LabelCase{{"lib/net8.0/a.dll", "Thing.nuspec"}, "", PK, "NuGet package"},
        LabelCase{{"Thing.NUSPEC"}, "", PK, "ZIP archive"},
        LabelCase{{"Extension.VsixManifest"}, "", PK, "Visual Studio extension (VSIX)"},
        LabelCase{{"pkg/__init__.py", "pkg-1.0.dist-info/METADATA"}, "whl", PK, "Python wheel"},
        LabelCase{{"x.nuspec", "pkg-1.0.dist-info/METADATA"}, "", PK, "NuGet package"},
        LabelCase{{"meta-inf/manifest.mf"}, "", PK, "Java archive (JAR)"},
        LabelCase{{"META-INF/MANIFEST.MF"}, "war", PK, "Java web archive (WAR)"},
        LabelCase{{"META-INF/MANIFEST.MF"}, "ear", PK, "Java enterprise archive (EAR)"},
        LabelCase{{"readme.txt", "notes.md"}, "jar", PK, "Java archive (JAR)"},
        LabelCase{{"readme.txt", "notes.md"}, "zip", PK, "ZIP archive"},
        LabelCase{{"org/x/Main.class"}, "", PK, "Java archive (JAR)"},
        LabelCase{{"org/x/Main.CLASS"}, "", PK, "ZIP archive"},
        LabelCase{{"readme.txt"}, "war", PK, "ZIP archive"},
        LabelCase{{"manifest.json"}, "xpi", PK, "browser extension"},
        LabelCase{{"anything.txt"}, "xpi", PK, "browser extension"},
        LabelCase{{"Manifest.JSON"}, "crx", PK, "browser extension"},
        LabelCase{{"manifest.json"}, "zip", PK, "ZIP archive"},
        LabelCase{{"other.json"}, "crx", PK, "ZIP archive"},
        LabelCase{{"setup.exe", "data.cab"}, "exe", "MZ\x90", "self-extracting archive"},
        LabelCase{{"META-INF/MANIFEST.MF"}, "exe", "MZ\x90", "Java archive (JAR)"},
        LabelCase{{"data.bin"}, "", "M", "ZIP archive"},
        LabelCase{{"data.bin"}, "", "", "ZIP archive"}));

// Names must match in full, so a shorter name, a trailing space or a backslash in place of the
// slash all fail; only the ASCII letters fold.
TEST(HasEntryNamed, FoldsOnlyAsciiLettersAndNeedsTheSameLength) {
  const std::vector<std::string_view> names = {"Docs/ReadMe.TXT", "\xC3\x89t\xC3\xA9.txt"};
  EXPECT_TRUE(has_entry_named(names, "docs/readme.txt"));
  EXPECT_TRUE(has_entry_named(names, "DOCS/README.TXT"));
  EXPECT_FALSE(has_entry_named(names, "docs/readme.tx"));
  EXPECT_FALSE(has_entry_named(names, "docs/readme.txt "));
  EXPECT_FALSE(has_entry_named(names, "Docs\\ReadMe.TXT"));
  // Non-ASCII letters compare byte for byte: E-acute does not fold to e-acute.
  EXPECT_TRUE(has_entry_named(names, "\xC3\x89T\xC3\xA9.TXT"));
  EXPECT_FALSE(has_entry_named(names, "\xC3\xA9t\xC3\xA9.txt"));
  // '@' (0x40) and '`' (0x60) differ by the case bit but are not letters.
  EXPECT_FALSE(has_entry_named(std::vector<std::string_view>{"@"}, "`"));
  // An empty list holds no entry, not even one with an empty name.
  EXPECT_FALSE(has_entry_named({}, ""));
}

}  // namespace
}  // namespace morvale::analysis
