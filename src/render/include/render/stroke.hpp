#pragma once
// Anti-aliased polylines whose half-width may change from point to point. The segments of one
// stroke keep, per pixel, the largest coverage any of them gives; each touched pixel is blended
// once at the end, so joins and self-crossings of a translucent stroke show no dark spots.
#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fmath/fmath.hpp"
#include "render/canvas.hpp"
#include "render/point.hpp"

namespace morvale::render {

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

// Rows [begin, end) of the canvas.
struct RowBand {
  std::uint64_t begin = 0, end = 0;
};

namespace detail {

// Strokes thinner than a pixel are drawn one pixel wide with their alpha reduced in proportion;
// false when the stroke is too thin to draw at all. m is the largest half-width.
bool apply_thin_rule(double m, float& alpha);

// Raises the stroke coverage plane to this segment's coverage (a, b in canvas units, raw
// half-widths in pixels) within the band's rows, listing each pixel in `touched` the first
// time it is covered.
void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1, RowBand band,
                   std::vector<std::uint32_t>& touched);
// The same over all rows, listing pixels in the canvas's own list.
void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1);

// Blends every listed pixel once with its coverage, zeroes its coverage and empties the list.
void blend_touched(Canvas& canvas, const Paint& paint, std::vector<std::uint32_t>& touched);
// The same for the canvas's own list.
void blend_touched(Canvas& canvas, const Paint& paint);

// cover_polyline with constant_width(half_width) and cover_segment within the band: the same
// coverage and the same listed pixels, with the work that depends only on the half-width done
// once, and runs of short segments of a thin stroke covered together. Pixels may be listed in
// another order than segment by segment; blend_touched's result does not depend on the order,
// as each pixel's blend reads and writes that pixel alone.
bool cover_constant_polyline(Canvas& canvas, std::span<const Point> points, double half_width,
                             float& alpha, RowBand band, std::vector<std::uint32_t>& touched);
// The same over all rows, listing pixels in the canvas's own list.
bool cover_constant_polyline(Canvas& canvas, std::span<const Point> points, double half_width,
                             float& alpha);

template <typename Width>
inline constexpr bool is_constant_width = std::is_same_v<std::remove_cvref_t<Width>, ConstantWidth>;

// Covers each segment of the polyline with cover(a, b, w0, w1), after the thin rule has
// reduced alpha; false when there is nothing to blend.
template <HalfWidthFn Width, typename Cover>
bool cover_polyline(std::span<const Point> points, Width& width, float& alpha, Cover&& cover) {
  const std::uint64_t n = points.size();
  if (n == 0) return false;
  double m = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) m = fmath::max(m, static_cast<double>(width(i)));
  if (!apply_thin_rule(m, alpha)) return false;
  if (n == 1) {
    const double w = static_cast<double>(width(0));
    cover(points[0], points[0], w, w);
  } else {
    for (std::uint64_t i = 0; i + 1 < n; ++i) {
      const double w0 = static_cast<double>(width(i));
      const double w1 = static_cast<double>(width(i + 1));
      cover(points[i], points[i + 1], w0, w1);
    }
  }
  return true;
}

}  // namespace detail

// The rows of the band exactly as stroke_polyline draws them, listing pixels in `touched`
// (empty on entry and on return) instead of the canvas's list. Calls on disjoint bands of one
// canvas may run at the same time, each with its own list: they share only the coverage plane,
// and each writes only its own rows of it.
template <HalfWidthFn Width>
void stroke_polyline_rows(Canvas& canvas, std::span<const Point> points, Width&& width, Paint paint,
                          RowBand band, std::vector<std::uint32_t>& touched) {
  bool covered = false;
  if constexpr (detail::is_constant_width<Width>) {
    covered = detail::cover_constant_polyline(canvas, points, width.half_width, paint.alpha, band,
                                              touched);
  } else {
    covered = detail::cover_polyline(points, width, paint.alpha,
                                     [&](Point a, Point b, double w0, double w1) {
                                       detail::cover_segment(canvas, a, b, w0, w1, band, touched);
                                     });
  }
  if (covered) detail::blend_touched(canvas, paint, touched);
}

// points in canvas units (an empty list draws nothing), half-widths in pixels.
template <HalfWidthFn Width>
void stroke_polyline(Canvas& canvas, std::span<const Point> points, Width&& width, Paint paint) {
  bool covered = false;
  if constexpr (detail::is_constant_width<Width>) {
    covered = detail::cover_constant_polyline(canvas, points, width.half_width, paint.alpha);
  } else {
    covered = detail::cover_polyline(points, width, paint.alpha,
                                     [&](Point a, Point b, double w0, double w1) {
                                       detail::cover_segment(canvas, a, b, w0, w1);
                                     });
  }
  if (covered) detail::blend_touched(canvas, paint);
}

}  // namespace morvale::render
