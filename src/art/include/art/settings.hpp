#pragma once
// The user's artwork settings: a small plain value copied into every painting and export job,
// and the one table of their choices that the command line, the export's settings text, the
// caption and the controls panel all read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvale::art {

enum class Style : std::uint8_t { Auto = 0, Flux = 1, Orbit = 2, Strata = 3, Mosaic = 4 };

enum class PaletteChoice : std::uint8_t {
  Auto = 0,
  Paper = 1,
  Nocturne = 2,
  Terra = 3,
  Graphite = 4,
  Ember = 5,
  Tide = 6,
};

enum class Aspect : std::uint8_t { Square = 0, Portrait = 1, Landscape = 2 };

struct ArtSettings {
  std::uint32_t variation = 0;
  PaletteChoice palette = PaletteChoice::Auto;
  Style style = Style::Auto;
  Aspect aspect = Aspect::Portrait;
  bool frame = true;
  bool operator==(const ArtSettings&) const = default;
};
static_assert(sizeof(ArtSettings) == 8);

// One choice of a setting. The key is lower case: what the command line takes and what the
// export's settings text records. The caption name is empty where no caption ever shows the
// choice, the label empty where the controls panel shows none.
template <typename T>
struct SettingChoice {
  T value;
  std::string_view key;
  std::string_view caption;
  std::string_view label;
};

// The choices of one setting in the order they are listed (value order for the enumerations),
// under the setting's own key (the "style" of --style and of style=flux).
template <typename T, std::size_t N>
struct SettingTable {
  std::string_view key;
  std::array<SettingChoice<T>, N> choices;

  // The value a key names, compared exactly; nothing for any other text.
  constexpr std::optional<T> parse(std::string_view text) const {
    for (const SettingChoice<T>& c : choices) {
      if (c.key == text) return c.value;
    }
    return std::nullopt;
  }

  // The choice of a value; a stored value outside the table reads as the first choice.
  constexpr const SettingChoice<T>& choice(T value) const {
    for (const SettingChoice<T>& c : choices) {
      if (c.value == value) return c;
    }
    return choices[0];
  }

  constexpr auto begin() const { return choices.begin(); }
  constexpr auto end() const { return choices.end(); }
};

// A caption names the resolved style and the built palette, never Auto; its caption name only
// stands in should an unresolved choice ever get there.
inline constexpr SettingTable<Style, 5> STYLE_SETTING = {
    "style",
    {{
        {Style::Auto, "auto", "Auto", "Auto"},
        {Style::Flux, "flux", "Flux", "Flux"},
        {Style::Orbit, "orbit", "Orbit", "Orbit"},
        {Style::Strata, "strata", "Strata", "Strata"},
        {Style::Mosaic, "mosaic", "Mosaic", "Mosaic"},
    }}};

inline constexpr SettingTable<PaletteChoice, 7> PALETTE_SETTING = {
    "palette",
    {{
        {PaletteChoice::Auto, "auto", "Auto", "Auto (from data)"},
        {PaletteChoice::Paper, "paper", "Paper", "Paper"},
        {PaletteChoice::Nocturne, "nocturne", "Nocturne", "Nocturne"},
        {PaletteChoice::Terra, "terra", "Terra", "Terra"},
        {PaletteChoice::Graphite, "graphite", "Graphite", "Graphite"},
        {PaletteChoice::Ember, "ember", "Ember", "Ember"},
        {PaletteChoice::Tide, "tide", "Tide", "Tide"},
    }}};

inline constexpr SettingTable<Aspect, 3> ASPECT_SETTING = {
    "aspect",
    {{
        {Aspect::Square, "square", "", "Square 1:1"},
        {Aspect::Portrait, "portrait", "", "Portrait 4:5"},
        {Aspect::Landscape, "landscape", "", "Landscape 16:9"},
    }}};

// The mat is switched "on" or "off" on the command line, but the export records it as "true" or
// "false" (frame_text); the panel's one checkbox has its own label.
inline constexpr SettingTable<bool, 2> FRAME_SETTING = {
    "frame", {{{true, "on", "", ""}, {false, "off", "", ""}}}};

// Long sides in pixels: the preview's, the export's choices in list order (the last one is the
// print size) and the export's choice in a fresh window.
inline constexpr std::uint64_t PREVIEW_LONG_SIDE = 1500;
inline constexpr std::array<std::uint64_t, 4> EXPORT_LONG_SIDES = {2048, 3072, 4096, 6144};
inline constexpr std::uint64_t PRINT_LONG_SIDE = EXPORT_LONG_SIDES.back();
inline constexpr std::uint64_t DEFAULT_EXPORT_LONG_SIDE = 4096;

// Name shown in the caption.
constexpr std::string_view style_caption_name(Style style) {
  return STYLE_SETTING.choice(style).caption;
}

// Lower-case settings texts of the export. Only resolved styles are written; Auto maps to
// "auto" so that a caller's slip is visible rather than an empty field.
constexpr std::string_view style_text(Style style) { return STYLE_SETTING.choice(style).key; }

constexpr std::string_view palette_text(PaletteChoice choice) {
  return PALETTE_SETTING.choice(choice).key;
}

// Any stored value other than Square and Portrait behaves as Landscape.
constexpr Aspect effective_aspect(Aspect aspect) {
  return aspect == Aspect::Square || aspect == Aspect::Portrait ? aspect : Aspect::Landscape;
}

constexpr std::string_view aspect_text(Aspect aspect) {
  return ASPECT_SETTING.choice(effective_aspect(aspect)).key;
}

constexpr std::string_view frame_text(bool frame) { return frame ? "true" : "false"; }

struct PixelSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Canvas size in pixels for a long side; integer division keeps it exact for every L.
constexpr PixelSize pixel_size(Aspect aspect, std::uint64_t long_side) {
  switch (effective_aspect(aspect)) {
    case Aspect::Square: return {long_side, long_side};
    case Aspect::Portrait: return {(4 * long_side) / 5, long_side};
    case Aspect::Landscape: break;
  }
  return {long_side, (9 * long_side) / 16};
}

// The artwork's proportions in canvas units, the short side being 1. They are exact for every
// long side: taken from the rounded pixel size they would drift with it (1638 × 2048 gives
// 1.250305), and the export would no longer be the preview, larger.
struct AspectExtents {
  double w = 1.0, h = 1.0;
  bool operator==(const AspectExtents&) const = default;
};

constexpr AspectExtents aspect_extents(Aspect aspect) {
  switch (effective_aspect(aspect)) {
    case Aspect::Square: return {1.0, 1.0};
    case Aspect::Portrait: return {1.0, 1.25};
    case Aspect::Landscape: break;
  }
  return {16.0 / 9.0, 1.0};
}

}  // namespace morvale::art