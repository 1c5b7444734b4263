#pragma once
// The user's artwork settings: a small plain value copied into every painting and export job.
#include <cstdint>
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

// Name shown in the caption; Auto is never shown (only resolved styles reach the caption).
constexpr std::string_view style_caption_name(Style style) {
  switch (style) {
    case Style::Flux: return "Flux";
    case Style::Orbit: return "Orbit";
    case Style::Strata: return "Strata";
    case Style::Mosaic: return "Mosaic";
    case Style::Auto: break;
  }
  return "Auto";
}

// Lower-case settings texts of the export. Only resolved styles are written; Auto maps to
// "auto" so that a caller's slip is visible rather than an empty field.
constexpr std::string_view style_text(Style style) {
  switch (style) {
    case Style::Flux: return "flux";
    case Style::Orbit: return "orbit";
    case Style::Strata: return "strata";
    case Style::Mosaic: return "mosaic";
    case Style::Auto: break;
  }
  return "auto";
}

constexpr std::string_view palette_text(PaletteChoice choice) {
  switch (choice) {
    case PaletteChoice::Auto: return "auto";
    case PaletteChoice::Paper: return "paper";
    case PaletteChoice::Nocturne: return "nocturne";
    case PaletteChoice::Terra: return "terra";
    case PaletteChoice::Graphite: return "graphite";
    case PaletteChoice::Ember: return "ember";
    case PaletteChoice::Tide: return "tide";
  }
  return "auto";
}

// Any stored value other than Square and Portrait behaves as Landscape.
constexpr Aspect effective_aspect(Aspect aspect) {
  return aspect == Aspect::Square || aspect == Aspect::Portrait ? aspect : Aspect::Landscape;
}

constexpr std::string_view aspect_text(Aspect aspect) {
  switch (effective_aspect(aspect)) {
    case Aspect::Square: return "square";
    case Aspect::Portrait: return "portrait";
    case Aspect::Landscape: break;
  }
  return "landscape";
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