#pragma once
// Many concentric discs at once, spread over the pool by rows.
#include <span>

#include "render/canvas.hpp"

namespace morvale::art {

// The same pixels as draw_disc (inner radius 0) for each radius in turn, centre and radii in
// pixels, but with the rows spread over the pool: each row takes the discs in order, so every
// pixel sees the same blends in the same order.
void draw_discs_by_rows(render::Canvas& canvas, double cx, double cy, std::span<const double> radii,
                        const render::Paint& paint);

}  // namespace morvale::art