#pragma once
// Colours designed in OKLCH/OKLab and held as gamma-encoded sRGB; the six palettes and the
// colour of a region by its kind.
#include <array>
#include <cstdint>
#include <string>

#include "analysis/types.hpp"
#include "art/settings.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

struct OkLab {
  double l = 0, a = 0, b = 0;
  bool operator==(const OkLab&) const = default;
};

// Gamma-encoded sRGB of an OKLCH colour; out-of-gamut chroma is searched down, hue and
// lightness kept. The hue may be any finite number of degrees.
render::Rgb oklch(double l, double c, double hue);
OkLab srgb_to_oklab(render::Rgb colour);
// Raises yellow hues (within 38 degrees of 98) toward lightness 0.87; identity for C <= 0.05.
double lift_yellow(double l, double c, double hue);
// Lightness shift in OKLab with a chroma scale k.
render::Rgb shift_colour(render::Rgb colour, double dl, double k);

struct Palette {
  std::array<render::Rgb, 6> accents{};
  std::string name;
  render::Rgb background;
  render::Rgb background_end;
  render::Rgb ink;
  render::Rgb muted;
  bool dark = false;
  bool operator==(const Palette&) const = default;
};

// The palette hue word of a file and variation: it turns the hue and drives the Auto pick.
std::uint64_t palette_hue_word(const analysis::Analysis& analysis, std::uint32_t variation);
// The named palette Auto resolves to; never returns Auto.
PaletteChoice auto_palette(const analysis::Analysis& analysis, std::uint32_t variation);
Palette build_palette(const analysis::Analysis& analysis, PaletteChoice choice,
                      std::uint32_t variation);

// Only index mod 5 matters: successive regions alternate in lightness around the base colour.
render::Rgb region_colour(const Palette& palette, analysis::RegionKind kind, std::uint64_t index);

}  // namespace morvale::art