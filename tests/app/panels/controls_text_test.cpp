/*
 * Checks the text helpers behind the control panel: export size labels, style and palette hints,
 * the variation stepper, headings, and how file names and paths are made printable. Each test
 * feeds fixed inputs and compares them with exact UTF-8 strings, so any change of wording, spacing
 * or punctuation in the helpers fails here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/panels/controls_text.hpp"
#include "art/analysis_fixture.hpp"
#include "art/auto_style.hpp"

namespace morvale::app {
namespace {

// The list label and the plain text differ only for 6144. export_size_label adds the print suffix
// there, while export_size_text gives the bare size.
TEST(ExportSizeLabels, OnlyThePrintSizeCarriesItsSuffixInTheList) {
  EXPECT_EQ(export_size_label(2048), "2048 px");
  EXPECT_EQ(export_size_label(4096), "4096 px");
  EXPECT_EQ(export_size_label(6144), "6144 px (print)");
  EXPECT_EQ(export_size_text(6144), "6144 px");
}

TEST(StyleHint, WithoutAnAnalysisAutoLetsTheBinaryChoose) {
  EXPECT_EQ(style_hint(nullptr, art::Style::Auto), "Let the binary choose its own style");
  EXPECT_EQ(style_hint(nullptr, art::Style::Strata),
            "Byte spectra of consecutive slices, stacked like a mountain range");
}

TEST(StyleHint, AnExplicitStyleShowsItsOwnDescriptionEvenWithAnAnalysis) {
  const analysis::Analysis a = testing::analysis_with({});
  EXPECT_EQ(style_hint(&a, art::Style::Mosaic),
            "Area-true tiling of the file; each tile's texture follows its bytes");
}

// The ASSERT guards the premise. If the fixture stopped resolving to Orbit, the hint check below
// would fail for a reason unrelated to the hint text, so the test stops with its own message.
TEST(StyleHint, AutoNamesTheStyleTheAnalysisResolvesTo) {
  // Many recurring sequences and strong imports pull the choice toward Orbit.
  testing::Features f;
  f.repeat_ratio = 0.6;
  f.import_score = 1.0;
  f.region_score = 0.9;
  analysis::Analysis a = testing::analysis_with(f);
  ASSERT_EQ(art::resolve_style(a, art::Style::Auto), art::Style::Orbit)
      << "fixture no longer resolves to Orbit";
  EXPECT_EQ(style_hint(&a, art::Style::Auto),
            "The binary chose Orbit. Sections around a circle; recurring sequences become chords; "
            "libraries orbit");
}

// The resolved palette name is passed by pointer and only Auto shows it. With a null pointer, Auto
// gives the from-data text instead, and a named palette ignores the pointer either way.
TEST(PaletteComboText, AutoShowsTheResolvedNameOnlyWithAnAnalysis) {
  const std::string built = "Nocturne";
  EXPECT_EQ(palette_combo_text(art::PaletteChoice::Auto, &built), "Auto \u2014 Nocturne");
  EXPECT_EQ(palette_combo_text(art::PaletteChoice::Auto, nullptr), "Auto (from data)");
  EXPECT_EQ(palette_combo_text(art::PaletteChoice::Ember, &built), "Ember");
  EXPECT_EQ(palette_combo_text(art::PaletteChoice::Tide, nullptr), "Tide");
}

// Both steppers saturate rather than wrap: variation_down(0) stays 0, and variation_up at the
// uint32 maximum stays there. Only variation 0 carries the canonical suffix.
TEST(Variation, TheStepperStaysWithinItsLimits) {
  EXPECT_EQ(variation_label(0), "No. 0 \u00b7 canonical");
  EXPECT_EQ(variation_label(4294967295u), "No. 4294967295");
  EXPECT_EQ(variation_down(0), 0u);
  EXPECT_EQ(variation_down(5), 4u);
  EXPECT_EQ(variation_up(4294967295u), 4294967295u);
  EXPECT_EQ(variation_up(4294967294u), 4294967295u);
}

TEST(HeadingText, UsesFullUnicodeUpperCase) {
  EXPECT_EQ(heading_text("Style"), "STYLE");
  // Upper-casing the sharp s yields two letters, so a heading can be longer than its input; a
  // one-to-one character mapping would not pass.
  EXPECT_EQ(heading_text("Stra\u00dfe"), "STRASSE");
}

TEST(ShownName, EscapesControlsAndReplacesIllFormedBytes) {
  EXPECT_EQ(shown_name("two\nlines"), "two\\nlines");
  // Control bytes without a short escape, DEL included, become a \x escape with two hex digits,
  // while \n and \r keep their short forms.
  EXPECT_EQ(shown_name("a\rb\x01\x7f"), "a\\rb\\x01\\x7f");
  // A lone 0xff byte is not valid UTF-8 and is shown as U+FFFD.
  EXPECT_EQ(shown_name("bad\xff"), "bad\ufffd");
  // A backslash is doubled, so that no name can pass for an escaped one.
  EXPECT_EQ(shown_name("\u00e9t\u00e9 \\ kept"), "\u00e9t\u00e9 \\\\ kept");
}

TEST(PathLabel, ShowsTheFileNameOrTheWholePathWithoutOne) {
  struct Case {
    std::string path;
    const char* label;
  };
  const Case cases[] = {
      {"/opt/tools/app.exe", "app.exe"},
      {"/opt/tools/", "tools"},
      {"/", "/"},
      {"/opt/..", "/opt/.."},
      {std::string("/opt/a\xff"
                   "b.so"),
       "a\ufffdb.so"},
      {"/opt/two\nlines\tand\x1b[2J.so", "two\\nlines\\tand\\x1b[2J.so"},
      {"/opt/c1\u0085.so", "c1\\u0085.so"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_label(c.path), c.label) << c.path;
}

}  // namespace
}  // namespace morvale::app
