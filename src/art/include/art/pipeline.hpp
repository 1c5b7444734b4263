#pragma once
// The steps of paint_artwork around the style painter, apart so that the benchmarks and tests
// can run the pipeline's own work without a style.
#include <cstdint>

#include "analysis/types.hpp"
#include "art/paint_context.hpp"
#include "art/palette.hpp"
#include "art/settings.hpp"
#include "render/canvas.hpp"
#include "render/fonts.hpp"
#include "seeds/seeds.hpp"

namespace morvale::art {

// Everything the settings and the analysis decide before a pixel is drawn.
struct ArtworkPlan {
  ArtSettings settings;
  Style style = Style::Flux;  // resolved, never Auto
  Palette palette;
  PixelSize size;
  // Layout extents, the aspect's exact proportions: the art rectangle, every painter, the
  // caption and the vignette use them, so that every size paints the same picture.
  double w = 1, h = 1;
  // Coverage extents, the pixel size over the scale (at least w × h): only the background
  // without the frame and the mat's outer edges reach them, so the last partial pixel column
  // or row is never left bare.
  double pw = 1, ph = 1;
  ArtRect rect;
  seeds::ArtRng rng;  // the master generator
};

// Resolves the style and palette, sizes the canvas (a zero side is raised to one pixel) and
// seeds the master generator from the style, the variation and the bytes.
ArtworkPlan plan_artwork(const analysis::Analysis& analysis, ArtSettings settings,
                         std::uint64_t long_side);

// The canvas in the mat colour (frame on) or the palette background, seeded with the bytes, with
// the art rectangle's background gradient.
render::Canvas prepared_canvas(const ArtworkPlan& plan, const analysis::Analysis& analysis);

// Bloom on dark palettes, the mat and caption when framed, release of the scratch planes, paper
// texture and vignette: everything after the style painter.
void finish_artwork(render::Canvas& canvas, const ArtworkPlan& plan, const render::Fonts& fonts,
                    const analysis::Analysis& analysis);

// The amounts of the two finishing passes.
float paper_amount(bool frame, bool dark);
float vignette_strength(bool dark);

}  // namespace morvale::art