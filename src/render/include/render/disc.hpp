#pragma once
// Circular marks: discs and annuli with a one-pixel anti-aliased edge, and sub-pixel splats.
// Canvas::dot and Canvas::ring (canvas units) choose between the two.
#include "render/canvas.hpp"

namespace morvale::render {

// A disc of radius outer around (cx, cy) when inner <= 0, else the annulus between the radii;
// all in pixels.
void draw_disc(Canvas& canvas, double cx, double cy, double inner, double outer,
               const Paint& paint);

// One point mark shared bilinearly among the four pixels nearest to (x, y), in pixels.
void splat_point(Canvas& canvas, double x, double y, const Paint& paint);

}  // namespace morvale::render