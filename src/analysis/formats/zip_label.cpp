// Package labels of ZIP-based formats, decided by marker entries, the extension and the first bytes.
#include <algorithm>

#include "analysis/formats/zip.hpp"
#include "analysis/formats/zip_reader.hpp"

namespace morvale {

namespace {

// Lowers only A to Z and leaves every other byte as is, so matching ignores case for ASCII letters
// alone.
constexpr char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The lengths must agree, then every byte pair must match after folding, e.g.
// "androidmanifest.XML" equals "AndroidManifest.xml".
bool equal_folding_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

using Names = std::span<const std::string_view>;

// These three tests compare bytes exactly, unlike has_entry_named, so ".DEX" does not match
// ".dex".
bool any_ends_with(Names names, std::string_view suffix) {
  return std::ranges::any_of(names, [&](std::string_view n) { return n.ends_with(suffix); });
}
bool any_starts_with(Names names, std::string_view prefix) {
  return std::ranges::any_of(names, [&](std::string_view n) { return n.starts_with(prefix); });
}
bool any_contains(Names names, std::string_view part) {
  return std::ranges::any_of(names, [&](std::string_view n) { return n.contains(part); });
}

// Any extension other than war or ear, an empty one included, gets the JAR label.
std::string java_label(std::string_view extension) {
  if (extension == "war") return "Java web archive (WAR)";
  if (extension == "ear") return "Java enterprise archive (EAR)";
  return "Java archive (JAR)";
}

}  // namespace

// The whole name must match, so "x/AndroidManifest.xml" does not count as "AndroidManifest.xml".
bool has_entry_named(Names names, std::string_view name) {
  return std::ranges::any_of(names, [&](std::string_view n) { return equal_folding_ascii(n, name); });
}

// The first test that holds decides, so entries for both an APK and a NuGet package give the APK
// label.
std::string zip_package_label(Names names, std::string_view extension, Bytes bytes) {
  if (has_entry_named(names, "AndroidManifest.xml") && any_ends_with(names, ".dex")) return "Android package (APK)";
  if (has_entry_named(names, "base/manifest/AndroidManifest.xml")) return "Android app bundle (AAB)";
  if (any_starts_with(names, "Payload/") && any_contains(names, ".app/")) return "iOS app package (IPA)";
  if (has_entry_named(names, "AppxManifest.xml") || has_entry_named(names, "AppxBlockMap.xml")) {
    return "MSIX / AppX package";
  }
  if (any_ends_with(names, ".nuspec")) return "NuGet package";
  if (has_entry_named(names, "extension.vsixmanifest")) return "Visual Studio extension (VSIX)";
  if (any_contains(names, ".dist-info/")) return "Python wheel";
  if (has_entry_named(names, "META-INF/MANIFEST.MF") || extension == "jar" || any_ends_with(names, ".class")) {
    return java_label(extension);
  }
  if (extension == "xpi" || (has_entry_named(names, "manifest.json") && extension == "crx")) {
    return "browser extension";
  }
  // Tested after every entry rule, so an MZ start only labels archives that match none of them.
  if (zipio::BoundedReader(bytes).matches(0, "MZ")) return "self-extracting archive";
  return "ZIP archive";
}

}  // namespace morvale
