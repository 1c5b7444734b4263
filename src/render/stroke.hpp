#pragma once
// Anti-aliased polylines whose half-width may change from point to point. The segments of one
// stroke keep, per pixel, the largest coverage any of them gives; each touched pixel is blended
// once at the end, so joins and self-crossings of a translucent stroke show no dark spots.
#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/fmath.hpp"
#include "render/canvas.hpp"
#include "render/point.hpp"

namespace morvale {

// Half-width in pixels of point i; must return the same value every time it is asked.
template <typename F>
concept HalfWidthFn = std::invocable<F&, std::uint64_t> &&
                      std::convertible_to < std::invoke_result_t<F&, std::uint64_t>,
double > ;

struct ConstantWidth {
  double half_width = 0;
  double operator()(std::uint64_t) const { return half_width; }
};

inline ConstantWidth constant_width(double half_width) { return {half_width}; }

namespace stroke_detail {

// Strokes thinner than a pixel are drawn one pixel wide with their alpha reduced in proportion;
// false when the stroke is too thin to draw at all. m is the largest half-width.
bool apply_thin_rule(double m, float& alpha);

// Raises the stroke coverage plane to this segment's coverage (a, b in canvas units, raw
// half-widths in pixels), listing each pixel the first time it is covered.
void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1);

// Blends every listed pixel once with its coverage and returns the scratch planes to zero/empty.
void blend_touched(Canvas& canvas, const Paint& paint);

}  // namespace stroke_detail

// points in canvas units (an empty list draws nothing), half-widths in pixels.
template <HalfWidthFn Width>
void stroke_polyline(Canvas& canvas, std::span<const Point> points, Width&& width, Paint paint) {
  const std::uint64_t n = points.size();
  if (n == 0) return;
  double m = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) m = fmath::max(m, static_cast<double>(width(i)));
  if (!stroke_detail::apply_thin_rule(m, paint.alpha)) return;
  if (n == 1) {
    const double w = static_cast<double>(width(0));
    stroke_detail::cover_segment(canvas, points[0], points[0], w, w);
  } else {
    for (std::uint64_t i = 0; i + 1 < n; ++i) {
      const double w0 = static_cast<double>(width(i));
      const double w1 = static_cast<double>(width(i + 1));
      stroke_detail::cover_segment(canvas, points[i], points[i + 1], w0, w1);
    }
  }
  stroke_detail::blend_touched(canvas, paint);
}

}  // namespace morvale
