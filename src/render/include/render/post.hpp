#pragma once
// Whole-canvas finishing passes and the conversion to 8-bit RGB. Each pass splits its per-pixel
// work into canvas rows on the worker pool; a row reads only its own pixels and read-only inputs,
// so the result is the same for any number of workers.
#include <cstdint>

#include "render/canvas.hpp"

namespace morvale::render {

// An axis-aligned rectangle in canvas units: (x0, y0) is the top-left corner, (x1, y1) the
// bottom-right one.
struct CanvasRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// How bloom divides a canvas for a given radius (canvas units): cells of `cell` x `cell` pixels,
// `grid_width` x `grid_height` of them, and a box blur of 2 x `blur_radius` + 1 cells.
struct BloomLayout {
  std::uint64_t cell = 1;
  std::uint64_t grid_width = 0, grid_height = 0;
  std::uint64_t blur_radius = 1;
};
BloomLayout bloom_layout(const Canvas& canvas, double radius);

// Spreads the light of bright areas: a bright pass into cells of up to 16 x 16 pixels, three
// box blurs with running sums, and a bilinear screen-blend back onto every pixel.
void bloom(Canvas& canvas, double radius, float strength, float threshold);

// Multiplies every pixel by a factor of seeded multi-scale noise so flat areas look like paper.
void paper_texture(Canvas& canvas, float amount, std::uint64_t seed);

// Darkens the pixels whose centres lie inside `rect` toward its corners.
void vignette(Canvas& canvas, const CanvasRect& rect, float strength);
// The same falloff from `rect`, applied to the pixels whose centres lie inside `reach`: a canvas
// whose last partial pixel column or row lies beyond the rectangle darkens it with its
// neighbours instead of leaving a light line along the edge.
void vignette(Canvas& canvas, const CanvasRect& rect, float strength, const CanvasRect& reach);

// paper_texture(canvas, amount, seed) and then vignette(canvas, rect, strength, reach) in one
// visit of each pixel: the same bits as the two passes one after the other.
void paper_and_vignette(Canvas& canvas, float amount, std::uint64_t seed, const CanvasRect& rect,
                        float strength, const CanvasRect& reach);

}  // namespace morvale::render