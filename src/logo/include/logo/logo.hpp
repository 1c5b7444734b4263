#pragma once
// The program's logo, painted with the artwork rasteriser: a rounded-square tile with a dark
// gradient, a glyph of 21 small rounded tiles along a colour ramp and, from 96 pixels up, a field
// of faint dots. Outside the rounded square the image is transparent. Deterministic.
#include <cstdint>
#include <vector>

#include "render/canvas.hpp"
#include "render/point.hpp"

namespace morvale::logo {

// N × N pixels of straight-alpha RGBA, rows top to bottom.
std::vector<std::uint8_t> paint_logo(std::uint32_t n);

// The mark in the square of side s at (x0, y0), canvas units; `background` paints the tile,
// `detail` the dots.
void paint_logo_mark(render::Canvas& canvas, double x0, double y0, double s, bool background,
                     bool detail);

// `count` points on the superellipse |x|^n + |y|^n = r^n, from angle 0 clockwise on the screen.
std::vector<render::Point> superellipse_points(render::Point centre, double r, double n,
                                               std::uint64_t count);

}  // namespace morvale::logo