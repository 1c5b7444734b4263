#pragma once
// The Strata style: the input cut into 60 to 96 slices, each a ridge of a mountain range seen
// from the side, stacked top to bottom in file order under a sun, the larger regions labelled.
#include "art/paint_context.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

// Deterministic: draws no random numbers. Polls the cancel flag before slices 0, 16, 32, ...
// and returns at once when it is set, leaving the canvas partly painted.
void paint_strata(render::Canvas& canvas, const PaintContext& ctx);

}  // namespace morvale::art