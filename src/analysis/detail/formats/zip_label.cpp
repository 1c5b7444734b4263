// Package labels of ZIP-based formats, decided by marker entries, the extension and the first
// bytes.
#include <algorithm>

#include "detail/reader/bounded_reader.hpp"
#include "detail/formats/zip.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

using platform::unicode::equal_ignoring_ascii_case;

using Names = std::span<const std::string_view>;

// What the label rules ask of the entry names, gathered in one pass over them.
struct NameFacts {
  bool android_manifest = false;
  bool dex = false;
  bool bundle_manifest = false;
  bool payload = false;
  bool app_folder = false;
  bool appx = false;
  bool nuspec = false;
  bool vsix = false;
  bool dist_info = false;
  bool java_manifest = false;
  bool java_class = false;
  bool extension_manifest = false;

  // Each flag only ever turns on, so names can be added in any order. Exact names compare with
  // ASCII case folded, but the ".dex", "Payload/", ".nuspec" and ".class" tests are
  // case-sensitive.
  void add(std::string_view n) {
    android_manifest = android_manifest || equal_ignoring_ascii_case(n, "AndroidManifest.xml");
    dex = dex || n.ends_with(".dex");
    bundle_manifest =
        bundle_manifest || equal_ignoring_ascii_case(n, "base/manifest/AndroidManifest.xml");
    payload = payload || n.starts_with("Payload/");
    appx = appx || equal_ignoring_ascii_case(n, "AppxManifest.xml") ||
           equal_ignoring_ascii_case(n, "AppxBlockMap.xml");
    nuspec = nuspec || n.ends_with(".nuspec");
    vsix = vsix || equal_ignoring_ascii_case(n, "extension.vsixmanifest");
    java_manifest = java_manifest || equal_ignoring_ascii_case(n, "META-INF/MANIFEST.MF");
    java_class = java_class || n.ends_with(".class");
    extension_manifest = extension_manifest || equal_ignoring_ascii_case(n, "manifest.json");
    // ".app/" and ".dist-info/" can sit anywhere: look behind every dot once.
    if (app_folder && dist_info) return;
    // For "Payload/My.app/Info.plist", the dot before "app/" sets app_folder and the dot before
    // "plist" matches neither prefix.
    for (std::size_t dot = n.find('.'); dot != std::string_view::npos; dot = n.find('.', dot + 1)) {
      const std::string_view rest = n.substr(dot);
      app_folder = app_folder || rest.starts_with(".app/");
      dist_info = dist_info || rest.starts_with(".dist-info/");
    }
  }
};

std::string java_label(std::string_view extension) {
  if (extension == "war") return "Java web archive (WAR)";
  if (extension == "ear") return "Java enterprise archive (EAR)";
  return "Java archive (JAR)";
}

}  // namespace

bool has_entry_named(Names names, std::string_view name) {
  return std::ranges::any_of(
      names, [&](std::string_view n) { return equal_ignoring_ascii_case(n, name); });
}

// The rules run in a fixed priority and the first that holds decides. For example, names with
// AndroidManifest.xml, a .dex entry and a .nuspec entry give the APK label. Extension and
// first-byte tests apply only when no earlier marker rule matched.
std::string zip_package_label(Names names, std::string_view extension, Bytes bytes) {
  NameFacts f;
  for (std::string_view n : names) f.add(n);
  // Both markers are needed: AndroidManifest.xml without a .dex entry falls through to the later
  // rules.
  if (f.android_manifest && f.dex) return "Android package (APK)";
  if (f.bundle_manifest) return "Android app bundle (AAB)";
  if (f.payload && f.app_folder) return "iOS app package (IPA)";
  if (f.appx) return "MSIX / AppX package";
  if (f.nuspec) return "NuGet package";
  if (f.vsix) return "Visual Studio extension (VSIX)";
  if (f.dist_info) return "Python wheel";
  // A manifest or class entry makes a Java archive whatever the extension, and java_label then
  // chooses WAR or EAR by extension alone.
  if (f.java_manifest || extension == "jar" || f.java_class) return java_label(extension);
  if (extension == "xpi" || (f.extension_manifest && extension == "crx"))
    return "browser extension";
  if (BoundedReader(bytes).matches(0, "MZ")) return "self-extracting archive";
  return "ZIP archive";
}

}  // namespace morvale::analysis
