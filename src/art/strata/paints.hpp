#pragma once
// The Strata style's own colour sources and its circle outline.
#include <cstdint>
#include <vector>

#include "fmath/fmath.hpp"
#include "render/canvas.hpp"
#include "render/fill.hpp"
#include "render/point.hpp"

namespace morvale::art {

// Full alpha0 at `top`, fading quadratically to 0 at top + height and below (canvas units).
// Inline: the ridge fills call it for every covered pixel.
struct FadeDownPaint {
  double scale = 1;
  double top = 0;
  double height = 1;
  render::Rgb colour;
  float alpha0 = 1;
  render::PaintSample operator()(double, double y) const {
    const float t = static_cast<float>(fmath::clamp((y / scale - top) / height, 0.0, 1.0));
    const float u = 1.0f - t;
    return {colour, (alpha0 * u) * u};
  }
};

inline FadeDownPaint fade_down_paint(double scale, double top, double height, render::Rgb colour,
                                     float alpha0) {
  return {scale, top, height, colour, alpha0};
}

// c0 at the top of the circle of radius r around height cy, c1 at its bottom, linear in
// between; alpha 0.92.
struct BandGradientPaint {
  double scale = 1;
  double cy = 0;
  double r = 1;
  render::Rgb c0, c1;
  render::PaintSample operator()(double, double y) const {
    const float t = static_cast<float>(fmath::clamp((y / scale - (cy - r)) / (r + r), 0.0, 1.0));
    return {
        render::Rgb{c0.r + t * (c1.r - c0.r), c0.g + t * (c1.g - c0.g), c0.b + t * (c1.b - c0.b)},
        0.92f};
  }
};

inline BandGradientPaint band_gradient_paint(double scale, double cy, double r, render::Rgb c0,
                                             render::Rgb c1) {
  return {scale, cy, r, c0, c1};
}

// n points on the circle: point i at angle (i · 2π) / n.
std::vector<render::Point> circle_points(std::uint64_t n, double cx, double cy, double r);

}  // namespace morvale::art