#pragma once
// Glyph outlines as lines, quadratic and cubic curves in font units (y up), and their flattening
// into straight edges: 8 per quadratic, 10 per cubic, 1 per line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/fill.hpp"

namespace morvale::render {

struct FontPoint {
  float x = 0, y = 0;
  bool operator==(const FontPoint&) const = default;
};

enum class CurveKind : std::uint8_t { Line, Quadratic, Cubic };

struct GlyphCurve {
  CurveKind kind = CurveKind::Line;
  std::array<FontPoint, 4> p{};  // p[0] the start; the end is p[1], p[2] or p[3] by kind
};

// How an outline point takes part in its contour.
enum class PointTag : std::uint8_t { OnCurve, QuadraticControl, CubicControl };

// Appends the curves of an outline's contours (`contour_ends` holds each contour's last point
// index, ascending). An off-curve pair implies the on-curve point halfway between them. Each
// contour ends with a line from its last point back to its first.
void decompose_contours(std::span<const FontPoint> points, std::span<const PointTag> tags,
                        std::span<const std::uint16_t> contour_ends, std::vector<GlyphCurve>& out);

// The straight edges a quadratic and a cubic curve flatten into (a line is one).
inline constexpr int QUADRATIC_PIECES = 8;
inline constexpr int CUBIC_PIECES = 10;

// Walks the points of the straight edges each curve flattens into: start(p0) at each curve's
// start, then to(q) for the end of each of its edges, in order.
template <typename Start, typename To>
void for_each_flat_point(std::span<const GlyphCurve> curves, Start&& start, To&& to) {
  for (const GlyphCurve& c : curves) {
    const FontPoint& p0 = c.p[0];
    const FontPoint& p1 = c.p[1];
    const FontPoint& p2 = c.p[2];
    const FontPoint& p3 = c.p[3];
    start(p0);
    switch (c.kind) {
      case CurveKind::Line: to(p1); break;
      case CurveKind::Quadratic:
        for (int i = 1; i <= QUADRATIC_PIECES; ++i) {
          const float t = static_cast<float>(i) * 0.125f;
          const float k = 1.0f - t;
          const float w1 = (k + k) * t, w0 = k * k, w2 = t * t;
          to(FontPoint{(w1 * p1.x + w0 * p0.x) + w2 * p2.x, (w1 * p1.y + w0 * p0.y) + w2 * p2.y});
        }
        break;
      case CurveKind::Cubic:
        for (int i = 1; i <= CUBIC_PIECES; ++i) {
          const float t = static_cast<float>(i) / 10.0f;
          const float k = 1.0f - t;
          const float c0 = (k * k) * k;
          const float c1 = (k * (k * 3.0f)) * t;
          const float c2 = ((k * 3.0f) * t) * t;
          const float c3 = (t * t) * t;
          to(FontPoint{((c1 * p1.x + c0 * p0.x) + c2 * p2.x) + c3 * p3.x,
                       ((c1 * p1.y + c0 * p0.y) + c2 * p2.y) + c3 * p3.y});
        }
        break;
    }
  }
}

// An outline flattened in font units, as runs of points: each run is a chain of edges from one
// point to the next. A curve that starts on the bits of the point before it continues that run,
// so the points shared by consecutive curves are stored, and mapped, once.
struct FlatOutline {
  std::span<const FontPoint> points;
  std::span<const std::uint32_t> run_ends;  // one past each run's last point, ascending

  std::size_t edge_count() const { return points.size() - run_ends.size(); }
};

// Appends the flattened points of the curves to `points` and the ends of their runs, counted
// from `base` (the index in `points` where the outline starts), to `run_ends`.
void append_flat_outline(std::span<const GlyphCurve> curves, std::size_t base,
                         std::vector<FontPoint>& points, std::vector<std::uint32_t>& run_ends);

// Appends the edges of a flattened outline: the edges between the points for_each_flat_point
// walks for its curves, in the same order, each point mapped once.
template <typename Map>
void append_flat_edges(const FlatOutline& outline, const Map& map, std::vector<Edge>& out) {
  std::size_t begin = 0;
  for (const std::uint32_t end : outline.run_ends) {
    Point from = map(outline.points[begin]);
    for (std::size_t k = begin + 1; k < end; ++k) {
      const Point to = map(outline.points[k]);
      out.push_back(Edge{from, to});
      from = to;
    }
    begin = end;
  }
}

}  // namespace morvale::render
