/*
 * Declares the entry point that paints the Flux style onto a canvas.
 */
#pragma once
#include "art/paint_context.hpp"
#include "render/canvas.hpp"

namespace morvale {

void paint_flux(Canvas& canvas, const PaintContext& ctx);

}  // namespace morvale
