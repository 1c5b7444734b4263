#pragma once
// Anti-aliased filling of shapes bounded by straight edges (polygons, glyph outlines).
//
// Filling with one colour:
//
//   std::vector<Edge> edges = ...;                    // canvas units, direction matters
//   fill_edges(canvas, edges, BlendMode::Normal, solid_paint(Rgb{1, 0.5f, 0}, 0.8f), 0.0f);
//
//   std::vector<std::vector<Point>> shapes = ...;      // each closed implicitly
//   fill_polygons(canvas, shapes, BlendMode::Normal, solid_paint(colour, alpha), grain);
//
// Any callable `PaintSample(double px, double py)` works as the colour source; it receives the
// pixel centre in pixels and is called once per blended pixel, rows top to bottom, left to right.
// Coverage is the exact signed area of the shape in each pixel (non-zero winding, capped at 1);
// all edges of one call are filled together, so overlaps blend once and opposite windings cut
// holes.
#include <bit>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "render/canvas.hpp"
#include "render/large_buffer.hpp"
#include "render/point.hpp"

namespace morvale::render {

// A directed edge in canvas units.
struct Edge {
  Point p0, p1;
};

// What a colour source returns for one pixel.
struct PaintSample {
  Rgb colour;
  float alpha = 1;
};

template <typename F>
concept PaintFn = std::invocable<F&, double, double> &&
    std::convertible_to<std::invoke_result_t<F&, double, double>, PaintSample>;

// One colour and alpha for every pixel. Held by value so a source built from temporaries
// can never dangle.
struct SolidPaint {
  Rgb colour;
  float alpha = 1;
  PaintSample operator()(double, double) const { return {colour, alpha}; }
};

inline SolidPaint solid_paint(Rgb colour, float alpha) { return {colour, alpha}; }

namespace detail {

// Pixel box of one fill; bw, bh > 0 when it is valid.
struct FillBox {
  std::int64_t x0 = 0, y0 = 0, bw = 0, bh = 0;
  std::int64_t stride() const { return bw + 2; }
};

// The box of the edges clipped to the canvas; false when there is nothing to draw.
bool pixel_box(const Canvas& canvas, std::span<const Edge> edges, FillBox& box);

// Resets acc to stride × bh zeros and adds every edge's exact signed area to its cells.
void accumulate_edges(double scale, std::span<const Edge> edges, const FillBox& box,
                      LargeBuffer<float>& acc);

// min(|sum|, 1) with a NaN sum giving 1, the same as fmin(fabs(sum), 1), kept inline because it
// runs for every cell of every box.
inline float unit_coverage(float sum) {
  const float a = std::bit_cast<float>(std::bit_cast<std::uint32_t>(sum) & 0x7FFFFFFFu);
  return a < 1.0f ? a : 1.0f;
}

inline constexpr float COVERAGE_THRESHOLD = 0.0005f;

// The blend step of one fill, passed to the part of the filler that owns the canvas's
// accumulation buffer: call(context, acc, box).
struct CoverageBlend {
  void* context = nullptr;
  void (*call)(void* context, std::span<const float> acc, const FillBox& box) = nullptr;
};

// Accumulates the coverage of a shape in the canvas's buffer, lent for the call and always put
// back, and hands it with its box to blend; does nothing when the shape misses the canvas. A
// shape is a list of edges, one polygon or a list of polygons; a polygon is closed implicitly
// and, with fewer than 3 points, has no edges. A polygon's edges are taken straight from its
// points, in the order fill_polygons lists them, so no edge list is built.
void accumulate_and_blend(Canvas& canvas, std::span<const Edge> edges, CoverageBlend blend);
void accumulate_and_blend(Canvas& canvas, std::span<const Point> polygon, CoverageBlend blend);
void accumulate_and_blend(Canvas& canvas, std::span<const std::vector<Point>> polygons,
                          CoverageBlend blend);

// Runs of points, each a chain of edges from one point to the next (no closing edge): a glyph
// outline's contours as the text drawer maps them. The same fill as the list of those edges.
struct PointChains {
  std::span<const Point> points;
  std::span<const std::uint32_t> run_ends;  // one past each run's last point, ascending
};
void accumulate_and_blend(Canvas& canvas, const PointChains& chains, CoverageBlend blend);

}  // namespace detail

namespace detail {

// Running sums along each row of the box turn the cell differences into coverage; pixels
// covered by more than the threshold are asked for their colour and blended.
template <BlendMode M, typename Source>
void blend_rows(Canvas& canvas, std::span<const float> acc, const FillBox& box, Source& source,
                float grain) {
  const std::uint64_t width = canvas.width;
  const std::int64_t stride = box.stride();
  for (std::int64_t r = 0; r < box.bh; ++r) {
    const float* row = acc.data() + r * stride;
    const auto y = static_cast<std::uint64_t>(box.y0 + r);
    const double py = static_cast<double>(y) + 0.5;
    const std::uint64_t row_start = y * width;
    float sum = 0.0f;
    for (std::int64_t k = 0; k < box.bw; ++k) {
      sum = sum + row[k];
      const float coverage = unit_coverage(sum);
      if (!(coverage > COVERAGE_THRESHOLD)) continue;
      const auto x = static_cast<std::uint64_t>(box.x0 + k);
      const PaintSample sample = source(static_cast<double>(x) + 0.5, py);
      blend_pixel_as<M>(canvas, row_start + x, x, y, Paint{sample.colour, sample.alpha, grain, M},
                        coverage);
    }
  }
}

}  // namespace detail

namespace detail {

// The blend step behind a CoverageBlend's context.
template <typename Callable>
void call_blend(void* context, std::span<const float> acc, const FillBox& box) {
  (*static_cast<Callable*>(context))(acc, box);
}

// Accumulates the coverage of a shape (edges, a polygon or polygons, see accumulate_and_blend)
// and hands it, with its box, to blend(acc, box); does nothing when the shape misses the canvas.
template <typename Shape, typename Blend>
void with_coverage(Canvas& canvas, const Shape& shape, Blend&& blend) {
  using Callable = std::remove_reference_t<Blend>;
  void* context = const_cast<void*>(static_cast<const void*>(std::addressof(blend)));
  accumulate_and_blend(canvas, shape, CoverageBlend{context, &call_blend<Callable>});
}

template <typename Shape, typename Source>
void fill_shape(Canvas& canvas, const Shape& shape, BlendMode mode, Source& source, float grain) {
  with_coverage(canvas, shape, [&](const auto& acc, const auto& box) {
    with_blend_mode(
        mode, [&](auto m) { blend_rows<decltype(m)::value>(canvas, acc, box, source, grain); });
  });
}

}  // namespace detail

template <PaintFn Source>
void fill_edges(Canvas& canvas, std::span<const Edge> edges, BlendMode mode, Source&& source,
                float grain) {
  detail::fill_shape(canvas, edges, mode, source, grain);
}

template <PaintFn Source>
void fill_polygons(Canvas& canvas, std::span<const std::vector<Point>> polygons, BlendMode mode,
                   Source&& source, float grain) {
  detail::fill_shape(canvas, polygons, mode, source, grain);
}

// The single-polygon form of fill_polygons.
template <PaintFn Source>
void fill_polygon(Canvas& canvas, std::span<const Point> polygon, BlendMode mode, Source&& source,
                  float grain) {
  detail::fill_shape(canvas, polygon, mode, source, grain);
}

}  // namespace morvale::render