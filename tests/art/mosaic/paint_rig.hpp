#pragma once
// A painting context around a hand-built analysis, recording the progress it reports.
#include <atomic>
#include <vector>

#include "analysis/types.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"
#include "seeds/seeds.hpp"

namespace morvale::testing {

inline const Fonts& shared_fonts() {
  static const Fonts fonts = load_fonts();
  return fonts;
}

inline constexpr Rgb WHITE{1.0f, 1.0f, 1.0f};

struct PaintRig {
  Analysis analysis;
  Palette palette;
  std::atomic<bool> cancel{false};
  std::vector<float> reports;
  PaintProgress progress = [this](float f) { reports.push_back(f); };

  explicit PaintRig(Analysis a, PaletteChoice choice = PaletteChoice::Paper)
      : analysis(std::move(a)), palette(build_palette(analysis, choice, 0)) {}
  PaintRig(const PaintRig&) = delete;
  PaintRig& operator=(const PaintRig&) = delete;

  PaintContext context(double x0, double y0, double x1, double y1,
                       ArtRng rng = ArtRng::from_seed(0x5EED)) const {
    return PaintContext{analysis, palette, shared_fonts(), cancel, progress, x0, y0, x1, y1, rng};
  }
};

inline bool same_colour(const Canvas& c, std::uint64_t x, std::uint64_t y, Rgb colour) {
  return c.colour[y * c.width + x] == colour;
}

inline bool has_nan(const Canvas& c) {
  for (const Rgb& p : c.colour) {
    if (p.r != p.r || p.g != p.g || p.b != p.b) return true;
  }
  return false;
}

}  // namespace morvale::testing
