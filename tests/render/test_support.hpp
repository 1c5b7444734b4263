#pragma once
// Small helpers shared by the renderer tests.
#include <bit>
#include <cstdint>
#include <vector>

#include "render/canvas.hpp"
#include "render/fill.hpp"
#include "render/glyph_outline.hpp"
#include "render/point.hpp"

namespace morvale::render::test {

// Paints white at full opacity onto black so that a pixel's red value is exactly its coverage.
inline Paint white() { return Paint{Rgb{1, 1, 1}, 1.0f, 0.0f, BlendMode::Normal}; }

inline float red_at(const Canvas& c, std::uint64_t x, std::uint64_t y) {
  return c.colour[y * c.width + x].r;
}

// The red plane as rows, for readable failure messages.
inline std::vector<std::vector<float>> red_rows(const Canvas& c) {
  std::vector<std::vector<float>> rows(c.height, std::vector<float>(c.width));
  for (std::uint64_t y = 0; y < c.height; ++y)
    for (std::uint64_t x = 0; x < c.width; ++x) rows[y][x] = red_at(c, x, y);
  return rows;
}

// The colour plane as a vector, for comparisons with expected planes.
inline std::vector<Rgb> pixels(const Canvas& c) { return {c.colour.begin(), c.colour.end()}; }

// Bit patterns of every channel, so that NaNs and signed zeros compare exactly.
inline std::vector<std::uint32_t> colour_bits(const Canvas& c) {
  std::vector<std::uint32_t> bits;
  bits.reserve(c.colour.size() * 3);
  for (const Rgb& p : c.colour) {
    bits.push_back(std::bit_cast<std::uint32_t>(p.r));
    bits.push_back(std::bit_cast<std::uint32_t>(p.g));
    bits.push_back(std::bit_cast<std::uint32_t>(p.b));
  }
  return bits;
}

// A rectangle in pixels, converted to canvas units of a canvas with the given scale.
inline std::vector<Point> pixel_rect(double scale, double x0, double y0, double x1, double y1,
                                     bool clockwise = true) {
  std::vector<Point> p{{x0 / scale, y0 / scale},
                       {x1 / scale, y0 / scale},
                       {x1 / scale, y1 / scale},
                       {x0 / scale, y1 / scale}};
  if (!clockwise) p = {p[0], p[3], p[2], p[1]};
  return p;
}

// Bit patterns of both ends of every edge, so that signed zeros compare exactly.
inline std::vector<std::uint64_t> edge_bits(const std::vector<Edge>& edges) {
  std::vector<std::uint64_t> bits;
  for (const Edge& e : edges) {
    for (double v : {e.p0.x, e.p0.y, e.p1.x, e.p1.y})
      bits.push_back(std::bit_cast<std::uint64_t>(v));
  }
  return bits;
}

// The straight edges of each curve, one after another; `map` turns a font point into a canvas
// point. The plain form of the flattened outlines the text drawer keeps.
template <typename Map>
void flatten_curves(std::span<const GlyphCurve> curves, const Map& map, std::vector<Edge>& out) {
  Point from{};
  for_each_flat_point(
      curves, [&](const FontPoint& p) { from = map(p); },
      [&](const FontPoint& q) {
        const Point to = map(q);
        out.push_back(Edge{from, to});
        from = to;
      });
}

// The number of edges flatten_curves appends for the curves.
inline std::size_t flattened_edge_count(std::span<const GlyphCurve> curves) {
  std::size_t n = 0;
  for (const GlyphCurve& c : curves) {
    n += c.kind == CurveKind::Line
             ? 1
             : (c.kind == CurveKind::Quadratic ? QUADRATIC_PIECES : CUBIC_PIECES);
  }
  return n;
}

}  // namespace morvale::render::test
