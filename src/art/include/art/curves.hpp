#pragma once
// Geometry the styles share: sampled cubic curves, ring-segment outlines, and the two gradient
// colour sources for polygon fills. Canvas units throughout.
#include <cstdint>
#include <vector>

#include "render/canvas.hpp"
#include "render/fill.hpp"
#include "render/point.hpp"

namespace morvale::art {

// Appends the points of the cubic curve at s = i / n for i = 0 .. n (n >= 1).
void cubic_points(render::Point p0, render::Point p1, render::Point p2, render::Point p3,
                  std::uint64_t n, std::vector<render::Point>& out);

// n + 1 points from p0 to p3 (n = 0 gives p0 alone).
std::vector<render::Point> curve_points(render::Point p0, render::Point p1, render::Point p2,
                                        render::Point p3, std::uint64_t n);

// Closed outline (not repeated at the end) of the ring segment between r_in and r_out from
// angle a0 to a1: the outer arc forward, then the inner arc back; 2 * (max(n, 1) + 1) points.
std::vector<render::Point> arc_points(double cx, double cy, double r_in, double r_out, double a0,
                                      double a1, std::uint64_t n);
// The same outline appended to out, for callers that reuse one list.
void append_arc_points(double cx, double cy, double r_in, double r_out, double a0, double a1,
                       std::uint64_t n, std::vector<render::Point>& out);

// Full alpha at radius r0 around (cx, cy), falling linearly to 45 % of it at r1 and beyond.
struct RadialFalloffPaint {
  double scale = 1;
  double cx = 0, cy = 0;
  double r0 = 0, r1 = 1;
  render::Rgb colour;
  float alpha = 1;
  render::PaintSample operator()(double x, double y) const;
};

inline RadialFalloffPaint radial_falloff_paint(double scale, double cx, double cy, double r0,
                                               double r1, render::Rgb colour, float alpha) {
  return {scale, cx, cy, r0, r1, colour, alpha};
}

// c0 at y0 and above, c1 at y1 and below, quadratic in between; opaque.
struct LinearGradientPaint {
  double scale = 1;
  double y0 = 0, y1 = 1;
  render::Rgb c0, c1;
  render::PaintSample operator()(double x, double y) const;
};

inline LinearGradientPaint linear_gradient_paint(double scale, double y0, double y1, render::Rgb c0,
                                                 render::Rgb c1) {
  return {scale, y0, y1, c0, c1};
}

}  // namespace morvale::art