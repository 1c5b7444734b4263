#pragma once
// The sun over the Strata range: a soft halo of 24 faint discs and a banded disc.
#include "art/palette.hpp"
#include "render/canvas.hpp"

namespace morvale::art {

// Centre (cx, cy) and radius r in canvas units.
void paint_sun(render::Canvas& canvas, const Palette& palette, double cx, double cy, double r);

}  // namespace morvale::art