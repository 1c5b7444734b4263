/*
 * Declares the function that paints the Orbit style onto a canvas from a paint context.
 */
#pragma once
#include "art/paint_context.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

void paint_orbit(render::Canvas& canvas, const PaintContext& ctx);

}  // namespace morvale::art
