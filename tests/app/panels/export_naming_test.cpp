/*
 * Checks how export file names are built and where save dialogs start. The slug keeps letters and
 * digits of any script, and the file name adds lower case, trimming, the style and the variation.
 * Path helpers decide when .png is added, which folder a dialog opens in and which candidate
 * folder is used for writing. Most cases are tables of input and exact output, and each failure
 * prints its input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <optional>
#include <vector>

#include "app/panels/export_naming.hpp"

namespace morvale::app {
namespace {

// Only product varies between cases, while name stays fixed, and the expected file names follow
// product.
analysis::Analysis named(const std::string& product) {
  analysis::Analysis analysis;
  analysis.name = "whatever.bin";
  analysis.product = product;
  return analysis;
}

art::ArtSettings with_style(art::Style style, std::uint32_t variation) {
  art::ArtSettings settings;
  settings.style = style;
  settings.variation = variation;
  return settings;
}

// Case is kept, and each character that is not a letter or digit becomes one dash. Runs are not
// collapsed, so two spaces give two dashes. Letters and digits outside ASCII count too, such as
// Arabic-Indic digits and the Roman numeral eight.
TEST(ExportSlug, KeepsLettersAndDigitsAndTurnsEverythingElseIntoDashes) {
  EXPECT_EQ(export_slug("My App_2"), "My-App-2");
  EXPECT_EQ(export_slug("a  b"), "a--b");  // runs are kept
  EXPECT_EQ(export_slug("__"), "--");
  EXPECT_EQ(export_slug("\u00c4rger 2"), "\u00c4rger-2");
  EXPECT_EQ(export_slug("\u0664\u0662 \u2167"), "\u0664\u0662-\u2167");  // Arabic digits, Roman 8
  EXPECT_EQ(export_slug("a/b\\c:d"), "a-b-c-d");
  EXPECT_EQ(export_slug(""), "");
}

// The explicit length 3 keeps the 0xff byte in the string, and that single ill-formed byte becomes
// one dash.
TEST(ExportSlug, IllFormedBytesBecomeOneDashEach) {
  EXPECT_EQ(export_slug(std::string("a\xff"
                                    "b",
                                    3)),
            "a-b");
}

TEST(ExportFileName, JoinsSlugStyleAndVariation) {
  struct Case {
    const char* display;
    art::Style style;
    std::uint32_t variation;
    const char* expected;
  };
  // Each expected name is the slug in lower case with outer dashes trimmed, then -morvale- and the
  // style, then the variation only when it is non-zero. "__" trims to an empty slug, so the name
  // begins with the joining dash. Lower-casing follows Unicode, so a Σ ending a word becomes final
  // ς.
  const Case cases[] = {
      {"Sample Tool 3", art::Style::Orbit, 0, "sample-tool-3-morvale-orbit"},
      {"Sample Tool 3", art::Style::Orbit, 7, "sample-tool-3-morvale-orbit-7"},
      {"Sample Tool 3", art::Style::Mosaic, 4294967295u, "sample-tool-3-morvale-mosaic-4294967295"},
      {"__", art::Style::Flux, 0, "-morvale-flux"},
      {"\u00c4rger 2", art::Style::Strata, 0, "\u00e4rger-2-morvale-strata"},
      {"--Big  App--", art::Style::Flux, 1,
       "big--app-morvale-flux-1"},  // trimmed, runs kept inside
      {"\u03a3\u039f\u03a3", art::Style::Flux, 0,
       "\u03c3\u03bf\u03c2-morvale-flux"},  // final sigma
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_file_name(named(c.display), with_style(c.style, c.variation)), c.expected)
        << c.display;
  }
}

// Auto must not appear in the name, because the style part comes from the style Auto resolves to.
// Only the prefix is checked, not which style was chosen.
TEST(ExportFileName, AutoIsNamedAfterTheStyleItResolvesTo) {
  const std::string name = export_file_name(named("Tool"), with_style(art::Style::Auto, 0));
  // rfind starting at position 0 can only match at the start, so this is a starts-with check.
  EXPECT_EQ(name.rfind("tool-morvale-", 0), 0u) << name;
  EXPECT_EQ(name.find("auto"), std::string::npos) << name;
}

TEST(WithPngExtension, AddsPngOnlyWhenThePathHasNoExtension) {
  struct Case {
    const char* chosen;
    const char* expected;
  };
  // An extension counts only in the file name and only after a dot that is not leading. Its case
  // and kind do not matter, and a trailing dot counts as an empty extension. Paths without a file
  // name, ending in '..' or a slash, come back unchanged.
  const Case cases[] = {
      {"/home/u/poster", "/home/u/poster.png"},
      {"/home/u/poster.png", "/home/u/poster.png"},
      {"/home/u/poster.PNG", "/home/u/poster.PNG"},
      {"/home/u/poster.tiff", "/home/u/poster.tiff"},
      {"/home/u/art.jpg", "/home/u/art.jpg"},
      {"/home/u/.art", "/home/u/.art.png"},  // a leading dot is no extension
      {"/home/u/art.", "/home/u/art."},      // an empty extension is one
      {"/home/u/.a.b", "/home/u/.a.b"},
      {"/home/u.d/poster", "/home/u.d/poster.png"},  // a dot in a folder does not count
      {"poster", "poster.png"},
      {"/home/u/..", "/home/u/.."},  // no file name: nothing to extend
      {"/home/u/", "/home/u/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_png_extension(c.chosen), std::filesystem::path(c.expected)) << c.chosen;
  }
}

// The result is the folder above the opened path. A trailing slash still yields the folder above,
// /opt for /opt/tools/. An empty parent, the root or an empty path gives nothing.
TEST(DialogStartFolder, IsTheParentOfTheOpenedPath) {
  using std::filesystem::path;
  EXPECT_EQ(dialog_start_folder(std::nullopt), std::nullopt);
  EXPECT_EQ(dialog_start_folder(path("/opt/tools/app.exe")), path("/opt/tools"));
  EXPECT_EQ(dialog_start_folder(path("/opt/tools/")), path("/opt"));  // a folder opened with "/"
  EXPECT_EQ(dialog_start_folder(path("app.exe")), std::nullopt);      // empty parent
  EXPECT_EQ(dialog_start_folder(path("/")), std::nullopt);
  EXPECT_EQ(dialog_start_folder(path("")), std::nullopt);
}

// Entries are pinned at the front, index 7, index 23 and the back, so a reordering shows. No entry
// may contain a dot.
TEST(ApplicationExtensions, ListTheTwentyEightInOrderWithoutDots) {
  EXPECT_EQ(APPLICATION_EXTENSIONS.front(), "exe");
  EXPECT_EQ(APPLICATION_EXTENSIONS[7], "so");
  EXPECT_EQ(APPLICATION_EXTENSIONS[23], "zip");
  EXPECT_EQ(APPLICATION_EXTENSIONS.back(), "node");
  for (std::string_view ext : APPLICATION_EXTENSIONS) {
    EXPECT_EQ(ext.find('.'), std::string_view::npos) << ext;
  }
}

}  // namespace
}  // namespace morvale::app
namespace morvale::app {
namespace {

// The predicate counts any path starting with /w as writable. Absent and empty candidates are
// skipped. When none passes, the last present, non-empty candidate is chosen, and a list with no
// such candidate gives nothing.
TEST(FirstWritableFolder, TakesTheFirstWritableAndElseTheLastResort) {
  using std::filesystem::path;
  const auto writable = [](const path& folder) { return folder.native().starts_with("/w"); };
  const struct {
    std::vector<std::optional<path>> candidates;
    std::optional<path> chosen;
  } cases[] = {
      {{path("/w1"), path("/w2")}, path("/w1")},
      {{path("/r1"), path("/w2"), path("/w3")}, path("/w2")},
      {{std::nullopt, path(""), path("/w3")}, path("/w3")},  // absent and empty are skipped
      {{path("/r1"), path("/r2")}, path("/r2")},             // none writable: the last resort
      {{path("/r1"), std::nullopt}, path("/r1")},
      {{std::nullopt, std::nullopt}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(first_writable_folder(c.candidates, writable), c.chosen);
}

}  // namespace
}  // namespace morvale::app
