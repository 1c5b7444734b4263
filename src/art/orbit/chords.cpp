// Layer 4: each recurring byte sequence as a chord between the two places where it occurs.
#include <algorithm>
#include <limits>
#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "art/curves.hpp"
#include "orbit/layers.hpp"
#include "fmath/fmath.hpp"
#include "render/stroke.hpp"

namespace morvale::art {

namespace {

// Only the first 1400 repeats are drawn.
constexpr std::size_t MAX_CHORDS = 1400;
constexpr std::size_t CANCEL_EVERY = 64;
constexpr std::uint64_t CHORD_STEPS = 48;

// Midpoint byte of an occurrence, saturating at the largest uint64 instead of wrapping.
std::uint64_t middle_of(std::uint64_t start, std::uint32_t len) {
  const std::uint64_t half = len / 2;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  return start > max - half ? max : start + half;
}

// Toward the centre by `pull`: the difference first, then the product, then the sum.
render::Point pulled(const OrbitGeometry& g, render::Point p, double pull) {
  return {(p.x - g.cx) * (1.0 - pull) + g.cx, (p.y - g.cy) * (1.0 - pull) + g.cy};
}

}  // namespace

std::optional<ChordShape> chord_shape(const OrbitGeometry& g, double a, double b) {
  // The separation is folded into [0, pi], the shorter way round: a = 0.1, b = 6.2 gives 6.1, then
  // tau - 6.1, about 0.18.
  double d = fmath::fmod(b - a, fmath::TAU);
  if (d < 0.0) d = d + fmath::TAU;
  if (d > fmath::PI) d = fmath::TAU - d;
  if (!(d >= 0.012)) return std::nullopt;  // too close on the circle (or not a number)
  ChordShape s;
  s.distance = d;
  // pull runs from 0.18 for close points to 0.90 for opposite ones, so wider chords bend deeper
  // toward the centre.
  s.pull = (d / fmath::PI) * 0.72 + 0.18;
  s.a = g.at(a, g.chord_r);
  s.b = g.at(b, g.chord_r);
  // The control points are the endpoints pulled inward by the same amount, giving a symmetric
  // cubic.
  s.c1 = pulled(g, s.a, s.pull);
  s.c2 = pulled(g, s.b, s.pull);
  return s;
}

bool draw_orbit_chords(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const analysis::Analysis& an = ctx.analysis;
  const std::size_t taken = std::min(MAX_CHORDS, an.repeats.size());
  std::uint32_t max_len = 0;
  for (std::size_t k = 0; k < taken; ++k) max_len = std::max(max_len, an.repeats[k].len);
  // The longest drawn repeat sets the scale; the floor of 2 keeps ln_max above 0, so t never
  // divides by 0.
  const double ln_max = fmath::ln(fmath::max(static_cast<double>(max_len), 2.0));
  const float alpha_factor = ctx.palette.dark ? 0.8f : 0.55f;
  // The scratch buffer is reused for every chord and cleared before each.
  std::vector<render::Point>& points = g.scratch.points;
  // Runs from taken - 1 down to 0, so earlier repeats are drawn last and land on top.
  for (std::size_t k = taken; k-- > 0;) {
    if (k % CANCEL_EVERY == 0 && ctx.cancelled()) return false;
    const analysis::Repeat& rep = an.repeats[k];
    // A sequence of no bytes has no thickness: ln 0 would make its width infinite.
    if (rep.len == 0) continue;
    const double a = g.angle_of(an, middle_of(rep.source, rep.len));
    const double b = g.angle_of(an, middle_of(rep.target, rep.len));
    const std::optional<ChordShape> shape = chord_shape(g, a, b);
    if (!shape) continue;
    points.clear();
    cubic_points(shape->a, shape->c1, shape->c2, shape->b, CHORD_STEPS, points);
    // For len 1, t = 0: alpha 0.1 times the factor and the thinnest line; the longest repeat gets
    // t = 1.
    const double t = fmath::ln(static_cast<double>(rep.len)) / ln_max;
    const render::Rgb colour = g.region_colour_of(analysis::region_at(an, rep.source));
    const float alpha = static_cast<float>(t * 0.5 + 0.1) * alpha_factor;
    // Half width goes from 0.00035 at t = 0 to (0.0024 + 0.0007) * 0.5 = 0.00155 at t = 1, times
    // the canvas scale.
    const double half_width = (((t * 0.0024) * t + 0.0007) * 0.5) * canvas.scale;
    render::stroke_polyline(canvas, points, render::constant_width(half_width),
                            render::Paint{colour, alpha, 0.0f, g.stroke_mode});
  }
  return true;
}

}  // namespace morvale::art
