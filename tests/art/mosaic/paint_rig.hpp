/*
 * Wraps a hand-built analysis and the palette built from it so mosaic tests can make paint
 * contexts over any rectangle, with one shared cancel flag and a progress callback that appends
 * each reported fraction to reports. The palette is built in the initialiser list from the
 * analysis member, which relies on analysis being declared before palette. Fonts are loaded once
 * per process and shared by every rig.
 */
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

inline const render::Fonts& shared_fonts() {
  static const render::Fonts fonts = render::load_fonts();
  return fonts;
}

inline constexpr render::Rgb WHITE{1.0f, 1.0f, 1.0f};

struct PaintRig {
  analysis::Analysis analysis;
  art::Palette palette;
  std::atomic<bool> cancel{false};
  std::vector<float> reports;
  // The lambda captures this, so a copied rig's callback would still write into the original's
  // reports, which is why copying is deleted below.
  art::PaintProgress progress = [this](float f) { reports.push_back(f); };

  explicit PaintRig(analysis::Analysis a, art::PaletteChoice choice = art::PaletteChoice::Paper)
      : analysis(std::move(a)), palette(art::build_palette(analysis, choice, 0)) {}
  PaintRig(const PaintRig&) = delete;
  PaintRig& operator=(const PaintRig&) = delete;

  art::PaintContext context(double x0, double y0, double x1, double y1,
                            seeds::ArtRng rng = seeds::ArtRng::from_seed(0x5EED)) const {
    return art::PaintContext{analysis, palette, shared_fonts(), cancel, progress, x0, y0, x1,
                             y1,       rng};
  }
};

inline bool same_colour(const render::Canvas& c, std::uint64_t x, std::uint64_t y,
                        render::Rgb colour) {
  // Row-major lookup at y × width + x; callers must keep x below width and y below height.
  return c.colour[y * c.width + x] == colour;
}

inline bool has_nan(const render::Canvas& c) {
  for (const render::Rgb& p : c.colour) {
    // NaN is the only value not equal to itself, so each test is true exactly for a NaN channel.
    if (p.r != p.r || p.g != p.g || p.b != p.b) return true;
  }
  return false;
}

}  // namespace morvale::testing
