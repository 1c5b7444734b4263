/*
 * Samples cubic Béziers and annular arc bands into point lists, and defines two paints evaluated
 * per canvas point: a radial fade and a vertical gradient that eases in. Both paints divide the
 * point by scale first, so their geometry is in the same units as the scale-free points.
 */
#include "art/curves.hpp"

#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

// max with 0 first, then min with 1; a NaN becomes 0.
double unit_clamp(double t) { return fmath::min(fmath::max(t, 0.0), 1.0); }

// Appends m + 1 points from a0 to a0 + d. With backwards, j runs from m down to 0, so the same
// angles come out in reverse order. The caller guarantees m is at least 1, so md is never zero.
void add_arc(std::vector<render::Point>& out, double cx, double cy, double r, double a0, double d,
             std::uint64_t m, bool backwards) {
  const double md = static_cast<double>(m);
  for (std::uint64_t k = 0; k <= m; ++k) {
    const std::uint64_t j = backwards ? m - k : k;
    const double angle = (static_cast<double>(j) * d) / md + a0;
    out.push_back({fmath::cos(angle) * r + cx, fmath::sin(angle) * r + cy});
  }
}

}  // namespace

void cubic_points(render::Point p0, render::Point p1, render::Point p2, render::Point p3,
                  std::uint64_t n, std::vector<render::Point>& out) {
  const double nd = static_cast<double>(n);
  for (std::uint64_t i = 0; i <= n; ++i) {
    // s steps from 0 to 1 in n steps. The weights are the cubic Bernstein terms t³, 3t²s, 3ts² and
    // s³. At s = 0 only b0 is non-zero, giving exactly p0, and at s = 1 only b3 is, giving exactly
    // p3.
    const double s = static_cast<double>(i) / nd;
    const double t = 1.0 - s;
    const double u = t * 3.0;
    const double b0 = (t * t) * t;
    const double b1 = (t * u) * s;
    const double b2 = (u * s) * s;
    const double b3 = (s * s) * s;
    out.push_back({b3 * p3.x + (b2 * p2.x + (b1 * p1.x + b0 * p0.x)),
                   b3 * p3.y + (b2 * p2.y + (b1 * p1.y + b0 * p0.y))});
  }
}

std::vector<render::Point> curve_points(render::Point p0, render::Point p1, render::Point p2,
                                        render::Point p3, std::uint64_t n) {
  // No caller asks for zero steps; 0 / 0 would give a NaN point, so the curve is its start.
  if (n == 0) return {p0};
  std::vector<render::Point> out;
  out.reserve(n + 1);
  cubic_points(p0, p1, p2, p3, n, out);
  return out;
}

void append_arc_points(double cx, double cy, double r_in, double r_out, double a0, double a1,
                       std::uint64_t n, std::vector<render::Point>& out) {
  // An n of 0 or 1 both give one segment, so each ring gets at least two points.
  const std::uint64_t m = n > 1 ? n : 1;
  const double d = a1 - a0;
  out.reserve(out.size() + 2 * (m + 1));
  // The outer ring is traced from a0 to a1 and then the inner ring back from a1 to a0, so the
  // points run once around the outline of the band.
  add_arc(out, cx, cy, r_out, a0, d, m, false);
  add_arc(out, cx, cy, r_in, a0, d, m, true);
}

std::vector<render::Point> arc_points(double cx, double cy, double r_in, double r_out, double a0,
                                      double a1, std::uint64_t n) {
  std::vector<render::Point> out;
  append_arc_points(cx, cy, r_in, r_out, a0, a1, n, out);
  return out;
}

render::PaintSample RadialFalloffPaint::operator()(double x, double y) const {
  const double dx = x / scale - cx;
  const double dy = y / scale - cy;
  const double d = fmath::sqrt(dx * dx + dy * dy);
  // t is 0 within r0 and 1 at r1 or beyond. The alpha factor falls from 1 to 0.45, so halfway
  // between the radii (t = 0.5) it is 0.725.
  const float t = static_cast<float>(unit_clamp((d - r0) / (r1 - r0)));
  return {colour, (t * -0.55f + 1.0f) * alpha};
}

render::PaintSample LinearGradientPaint::operator()(double, double y) const {
  const float t = static_cast<float>(unit_clamp((y / scale - y0) / (y1 - y0)));
  // Squaring t makes the colour change slowly near y0 and fastest near y1. At t = 0.5 the colour
  // is only a quarter of the way to c1. x is ignored and alpha is always 1.
  const float q = t * t;
  return {render::Rgb{c0.r + q * (c1.r - c0.r), c0.g + q * (c1.g - c0.g), c0.b + q * (c1.b - c0.b)},
          1.0f};
}

}  // namespace morvale::art
