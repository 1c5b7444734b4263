#pragma once
// Drawing the planned strokes in order. The canvas is cut into bands of rows drawn at once on
// the worker pool; each band draws every stroke's rows in stroke order, and a pixel's blends
// depend only on its own row, so the canvas is the one a single pass in order gives.
#include <cstdint>
#include <vector>

#include "flux/flux_plan.hpp"
#include "flux/flux_strokes.hpp"
#include "art/paint_context.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

enum class FluxDrawing : std::uint8_t { Sequential, Banded };

// Returns false when the cancel flag was seen set; reports progress 0.65 .. 0.93.
bool draw_flux_plan(render::Canvas& canvas, const PaintContext& ctx, const FluxPlan& plan,
                    FluxDrawing drawing = FluxDrawing::Banded);

}  // namespace morvale::art