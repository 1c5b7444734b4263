// Layers 1 to 3: the guide rings, the offset ticks and the byte-value spectrum.
#include <algorithm>
#include <array>

#include "orbit/layers.hpp"
#include "fmath/fmath.hpp"
#include "render/stroke.hpp"

namespace morvale::art {

namespace {

// Strokes a two-point polyline from radius r0 to r1 along one angle. Callers pass the half width
// already multiplied by canvas.scale.
void radial_line(render::Canvas& canvas, const OrbitGeometry& g, double angle, double r0, double r1,
                 double half_width_px, const render::Paint& paint) {
  const std::array<render::Point, 2> points = {g.at(angle, r0), g.at(angle, r1)};
  render::stroke_polyline(canvas, points, render::constant_width(half_width_px), paint);
}

// Printable ASCII 32..126 uses accents[5], values 128 and up use accents[3], and control bytes,
// including 127, use accents[0].
render::Rgb spectrum_colour(const Palette& palette, std::size_t v) {
  if (v >= 32 && v <= 126) return palette.accents[5];
  if (v >= 128) return palette.accents[3];
  return palette.accents[0];
}

}  // namespace

void draw_orbit_guides(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  // Fractions of the outer radius g.r. The last one is the outer guide ring, drawn at twice the
  // alpha of the others.
  static constexpr std::array<double, 5> FACTORS = {0.2, 0.4, 0.585, 0.925, 1.0};
  for (std::size_t i = 0; i < FACTORS.size(); ++i) {
    const double r = FACTORS[i] * g.r;
    const float alpha = i + 1 == FACTORS.size() ? 0.16f : 0.08f;
    canvas.ring(g.cx, g.cy, r + (-0.0004), r + 0.0004,
                render::Paint{ctx.palette.ink, alpha, 0.0f, g.stroke_mode});
  }
}

void draw_orbit_ticks(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const analysis::Analysis& a = ctx.analysis;
  const double half_width = 0.00045 * canvas.scale;
  for (std::uint64_t i = 0; i < 100; ++i) {
    // Offset i·size/100 goes through offset_angle, so ticks follow the region arcs rather than
    // equal angles. Every tenth tick, starting with offset 0, is major.
    const auto offset =
        fmath::sat_u64((static_cast<double>(i) * static_cast<double>(a.size)) / 100.0);
    const double angle = g.angle_of(a, offset);
    const bool major = i % 10 == 0;
    // Major ticks reach 0.03·r beyond the outer ring and minor ones 0.012·r.
    const double outer = (major ? 0.03 * g.r : 0.012 * g.r) + g.r;
    radial_line(canvas, g, angle, g.r, outer, half_width,
                render::Paint{ctx.palette.ink, major ? 0.45f : 0.22f, 0.0f, g.stroke_mode});
  }
}

void draw_orbit_spectrum(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const analysis::ByteHistogram& histogram = ctx.analysis.histogram;
  const std::uint64_t most = *std::max_element(histogram.begin(), histogram.end());
  const double ln_most = fmath::ln(static_cast<double>(most) + 1.0);
  const double rb = 0.2 * g.r;
  const double half_width = 0.0007 * canvas.scale;
  for (std::size_t v = 0; v < histogram.size(); ++v) {
    const std::uint64_t n = histogram[v];
    if (n == 0) continue;  // so most >= 1 and ln_most >= ln 2 below
    const double angle =
        ((static_cast<double>(v) + 0.5) * fmath::TAU) * 0.00390625 + (-fmath::PI / 2.0);
    // Bar lengths are logarithmic and the most frequent value reaches 0.34·r. Example: n = 1 with
    // most = 1023 gives ln 2 / ln 1024 = 0.1, so the length is 0.034·r.
    const double len = (fmath::ln(static_cast<double>(n) + 1.0) / ln_most) * 0.34;
    const double tip = len * g.r + rb;
    const render::Rgb colour = spectrum_colour(ctx.palette, v);
    radial_line(canvas, g, angle, rb, tip, half_width,
                render::Paint{colour, 0.32f, 0.0f, g.stroke_mode});
    // A dot marks each bar's tip, in the bar's colour at higher alpha.
    const render::Point p = g.at(angle, tip);
    canvas.dot(p.x, p.y, 0.0016, render::Paint{colour, 0.55f, 0.0f, g.stroke_mode});
  }
}

}  // namespace morvale::art
