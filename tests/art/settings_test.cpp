/*
 * Checks the art settings record and its tables of choices. It covers the default values, the text
 * each enumeration value is written as, how each table parses keys and finds choices again, and
 * the caption names and panel labels shown to users. It also checks the preview and export sizes
 * and the pixel size each aspect gives. Several tests pin down how stored values outside an
 * enumeration's range read: style and palette fall back to their first choice, while Aspect falls
 * to landscape. expect_sound_table is the shared structural check run over all four tables.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "art/settings.hpp"

namespace morvale::art {
namespace {

TEST(ArtSettings, DefaultsAreThoseOfAFreshStart) {
  const ArtSettings s;
  EXPECT_EQ(s.variation, 0u);
  EXPECT_EQ(s.palette, PaletteChoice::Auto);
  EXPECT_EQ(s.style, Style::Auto);
  EXPECT_EQ(s.aspect, Aspect::Portrait);
  EXPECT_TRUE(s.frame);
}

TEST(ArtSettings, SettingsTextsAndNumbers) {
  const std::pair<Style, const char*> styles[] = {{Style::Flux, "flux"},
                                                  {Style::Orbit, "orbit"},
                                                  {Style::Strata, "strata"},
                                                  {Style::Mosaic, "mosaic"}};
  // Styles are expected to number from 1 in this order, which leaves 0 for Auto, the first table
  // choice.
  int number = 1;
  for (const auto& [style, text] : styles) {
    EXPECT_EQ(static_cast<int>(style), number++);
    EXPECT_EQ(style_text(style), text);
  }
  EXPECT_EQ(style_caption_name(Style::Strata), "Strata");

  const char* palettes[] = {"auto", "paper", "nocturne", "terra", "graphite", "ember", "tide"};
  // Palette values 0 to 6 are reached by casting, so the enumeration must be contiguous, with auto
  // at 0 and tide at 6.
  for (int v = 0; v < 7; ++v) EXPECT_EQ(palette_text(static_cast<PaletteChoice>(v)), palettes[v]);

  EXPECT_EQ(aspect_text(Aspect::Square), "square");
  EXPECT_EQ(aspect_text(Aspect::Portrait), "portrait");
  EXPECT_EQ(aspect_text(Aspect::Landscape), "landscape");
  // Any aspect value past the named ones writes as landscape, the same rule pixel_size follows.
  EXPECT_EQ(aspect_text(static_cast<Aspect>(9)), "landscape");
  EXPECT_EQ(frame_text(true), "true");
  EXPECT_EQ(frame_text(false), "false");
}

// Every choice of a table: its key parses back to its value, the table finds the choice again
// by its value, an enumeration's choices stand in value order, and no key, caption name or label
// repeats.
template <typename T, std::size_t N>
void expect_sound_table(const SettingTable<T, N>& table) {
  // Each column has its own set, so a caption may equal its label, as with Flux; only a repeat
  // within one column fails. Empty captions and labels are skipped, since the aspect choices have
  // no caption.
  std::set<std::string_view> keys, captions, labels;
  for (std::size_t i = 0; i < N; ++i) {
    const SettingChoice<T>& c = table.choices[i];
    SCOPED_TRACE(std::string(table.key) + " " + std::string(c.key));
    // The value-equals-index rule applies only to enumerations; the frame table's values are
    // booleans.
    if constexpr (std::is_enum_v<T>) {
      EXPECT_EQ(static_cast<std::size_t>(c.value), i);
    }
    EXPECT_EQ(table.parse(c.key), c.value);
    EXPECT_EQ(table.choice(c.value).key, c.key);
    EXPECT_FALSE(c.key.empty());
    // A key must be non-empty and made only of the letters a to z: no capitals, digits or spaces.
    for (const char ch : c.key) EXPECT_TRUE(ch >= 'a' && ch <= 'z') << c.key;
    EXPECT_TRUE(keys.insert(c.key).second) << "key repeated";
    if (!c.caption.empty()) {
      EXPECT_TRUE(captions.insert(c.caption).second) << "caption repeated";
    }
    if (!c.label.empty()) {
      EXPECT_TRUE(labels.insert(c.label).second) << "label repeated";
    }
  }
}

TEST(SettingTables, EveryChoiceRoundTripsAndNothingRepeats) {
  expect_sound_table(STYLE_SETTING);
  expect_sound_table(PALETTE_SETTING);
  expect_sound_table(ASPECT_SETTING);
  expect_sound_table(FRAME_SETTING);
}

TEST(SettingTables, TheSettingsKeysAreTheRecordsFieldNames) {
  EXPECT_EQ(STYLE_SETTING.key, "style");
  EXPECT_EQ(PALETTE_SETTING.key, "palette");
  EXPECT_EQ(ASPECT_SETTING.key, "aspect");
  EXPECT_EQ(FRAME_SETTING.key, "frame");
}

// Only a key itself parses: no other case, no padding, no prefix, no empty text.
TEST(SettingTables, TextsThatAreNoKeyParseToNothing) {
  // Parsing is exact and case-sensitive. A prefix such as flu, a longer text such as fluxx, or any
  // surrounding whitespace fails.
  for (const std::string_view text : {"", "Flux", "FLUX", " flux", "flux ", "flu", "fluxx"}) {
    EXPECT_FALSE(STYLE_SETTING.parse(text).has_value()) << '"' << text << '"';
  }
  for (const std::string_view text : {"Nocturne", "noct", "auto\t", "none"}) {
    EXPECT_FALSE(PALETTE_SETTING.parse(text).has_value()) << '"' << text << '"';
  }
  for (const std::string_view text : {"wide", "Square", "16:9", "landscape\n"}) {
    EXPECT_FALSE(ASPECT_SETTING.parse(text).has_value()) << '"' << text << '"';
  }
  // frame_text writes true and false, but the frame table's keys are on and off, so none of these
  // texts parse.
  for (const std::string_view text : {"true", "false", "1", "On", "yes"}) {
    EXPECT_FALSE(FRAME_SETTING.parse(text).has_value()) << '"' << text << '"';
  }
  // This view is five characters long, with a NUL after flux, so it must not match even though a C
  // string would end at flux.
  EXPECT_FALSE(STYLE_SETTING.parse(std::string_view("flux\0", 5)).has_value());
}

// The names the window and the caption show, as the users know them.
TEST(SettingTables, CaptionNamesAndPanelLabels) {
  struct Row {
    std::string_view key, caption, label;
  };
  const Row styles[] = {{"auto", "Auto", "Auto"},
                        {"flux", "Flux", "Flux"},
                        {"orbit", "Orbit", "Orbit"},
                        {"strata", "Strata", "Strata"},
                        {"mosaic", "Mosaic", "Mosaic"}};
  for (const Row& r : styles) {
    const auto v = STYLE_SETTING.parse(r.key);
    ASSERT_TRUE(v.has_value()) << r.key;
    EXPECT_EQ(STYLE_SETTING.choice(*v).caption, r.caption);
    EXPECT_EQ(STYLE_SETTING.choice(*v).label, r.label);
  }
  const Row palettes[] = {{"auto", "Auto", "Auto (from data)"},
                          {"paper", "Paper", "Paper"},
                          {"nocturne", "Nocturne", "Nocturne"},
                          {"terra", "Terra", "Terra"},
                          {"graphite", "Graphite", "Graphite"},
                          {"ember", "Ember", "Ember"},
                          {"tide", "Tide", "Tide"}};
  for (const Row& r : palettes) {
    const auto v = PALETTE_SETTING.parse(r.key);
    ASSERT_TRUE(v.has_value()) << r.key;
    EXPECT_EQ(PALETTE_SETTING.choice(*v).caption, r.caption);
    EXPECT_EQ(PALETTE_SETTING.choice(*v).label, r.label);
  }
  // Aspect choices have no caption name, only a panel label, so only the label is compared for
  // them.
  const Row aspects[] = {{"square", "", "Square 1:1"},
                         {"portrait", "", "Portrait 4:5"},
                         {"landscape", "", "Landscape 16:9"}};
  for (const Row& r : aspects) {
    const auto v = ASPECT_SETTING.parse(r.key);
    ASSERT_TRUE(v.has_value()) << r.key;
    EXPECT_EQ(ASPECT_SETTING.choice(*v).label, r.label);
  }
  EXPECT_EQ(FRAME_SETTING.parse("on"), true);
  EXPECT_EQ(FRAME_SETTING.parse("off"), false);
}

// A stored value outside a table reads as its first choice; Aspect keeps its own rule.
TEST(SettingTables, StoredValuesOutsideTheTableReadAsTheFirstChoice) {
  // Styles 9 and 200 lie outside the table and both read as its first choice, auto. Palette 7 is
  // one past tide, the last of the seven palettes.
  EXPECT_EQ(STYLE_SETTING.choice(static_cast<Style>(9)).key, "auto");
  EXPECT_EQ(style_text(static_cast<Style>(9)), "auto");
  EXPECT_EQ(style_caption_name(static_cast<Style>(200)), "Auto");
  EXPECT_EQ(palette_text(static_cast<PaletteChoice>(7)), "auto");
  // Aspect 3 is one past the three named aspects, yet it reads as landscape rather than the first
  // choice, square.
  EXPECT_EQ(aspect_text(static_cast<Aspect>(3)), "landscape");
}

TEST(LongSides, ThePreviewAndTheExportChoices) {
  EXPECT_EQ(PREVIEW_LONG_SIDE, 1500u);
  // The largest export size equals the print size, and the default export is the third of the
  // four.
  EXPECT_EQ(EXPORT_LONG_SIDES, (std::array<std::uint64_t, 4>{2048, 3072, 4096, 6144}));
  EXPECT_EQ(PRINT_LONG_SIDE, 6144u);
  EXPECT_EQ(DEFAULT_EXPORT_LONG_SIDE, 4096u);
}

TEST(ArtSettings, PixelSizesFollowTheAspectInIntegerArithmetic) {
  EXPECT_EQ(pixel_size(Aspect::Square, 1500), (PixelSize{1500, 1500}));
  // Portrait is 4:5, so 1500 · 4 / 5 = 1200. Landscape is 16:9, so 1500 · 9 / 16 = 843.75,
  // truncated to 843.
  EXPECT_EQ(pixel_size(Aspect::Portrait, 1500), (PixelSize{1200, 1500}));
  EXPECT_EQ(pixel_size(Aspect::Landscape, 1500), (PixelSize{1500, 843}));
  // Any stored value other than Square and Portrait is Landscape.
  EXPECT_EQ(pixel_size(static_cast<Aspect>(200), 1500), (PixelSize{1500, 843}));
  // 6144 · 4 / 5 = 4915.2, truncated to 4915.
  EXPECT_EQ(pixel_size(Aspect::Portrait, 6144), (PixelSize{4915, 6144}));
}

}  // namespace
}  // namespace morvale::art
