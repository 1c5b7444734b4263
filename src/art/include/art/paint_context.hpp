#pragma once
// What every style painter receives: the measured input, the palette and fonts of this
// painting, the job's cancel flag and progress, the art rectangle and the master generator.
#include <atomic>
#include <functional>

#include "analysis/types.hpp"
#include "art/palette.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"
#include "seeds/seeds.hpp"

namespace morvale::art {

// Takes a fraction in 0..1; called on the painting thread.
using PaintProgress = std::function<void(float)>;

// Gallery mat in canvas units: left, top and right width, and the caption band at the bottom.
inline constexpr double MAT_MARGIN = 0.068;
inline constexpr double MAT_BOTTOM = 0.155;

// The area a style paints, in canvas units.
struct ArtRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const ArtRect&) const = default;
};

// Inside the mat when the frame is on, the whole canvas (extents w × h) when it is off.
constexpr ArtRect art_rect(double w, double h, bool frame) {
  if (frame) return {MAT_MARGIN, MAT_MARGIN, w - MAT_MARGIN, h - MAT_BOTTOM};
  return {0.0, 0.0, w, h};
}

// Built once per painting; painters read it and never change it. A painter that needs
// randomness derives its own child with seed_rng(rng, salt), so the master never advances.
struct PaintContext {
  const analysis::Analysis& analysis;
  const Palette& palette;
  const render::Fonts& fonts;
  const std::atomic<bool>& cancel;
  const PaintProgress& progress;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  seeds::ArtRng rng;

  bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
  void report(float fraction) const {
    if (progress) progress(fraction);
  }
};

}  // namespace morvale::art