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

// A coverage plane holding some rows of a canvas, addressed by canvas pixel index: `first` is
// the index of the plane's first slot.
struct CoverageSlots {
  float* data;
  std::uint64_t first;
  float& operator[](std::uint64_t index) const { return data[index - first]; }
};

// The rows a stroke with these points and largest half-width can reach (all when some y is not
// finite).
RowBand stroke_reach(const Canvas& canvas, std::span<const Point> points, double widest);
// Moves the canvas's plane to start at first_row; only between strokes, while it is all zero.
void place_canvas_plane(Canvas& canvas, std::uint64_t first_row);
// The canvas's own plane for a band it holds now, and its own touched list.
CoverageSlots canvas_slots(Canvas& canvas, RowBand band);
std::vector<std::uint32_t>& canvas_touched(Canvas& canvas);

}  // namespace detail

// A coverage plane and touched list of one's own, for drawing a band of a canvas beside other
// bands: all zero and empty between strokes.
struct BandPlane {
  LargeBuffer<float> cov;
  std::uint64_t first_row = 0;
  std::vector<std::uint32_t> touched;
};

namespace detail {

// The plane's slots for the band's rows, its storage grown to them when needed.
CoverageSlots band_slots(const Canvas& canvas, BandPlane& plane, RowBand band);

// Strokes thinner than a pixel are drawn one pixel wide with their alpha reduced in proportion;
// false when the stroke is too thin to draw at all. m is the largest half-width.
bool apply_thin_rule(double m, float& alpha);

// Raises the stroke coverage plane to this segment's coverage (a, b in canvas units, raw
// half-widths in pixels) within the band's rows, listing each pixel in `touched` the first
// time it is covered.
void cover_segment(const Canvas& canvas, CoverageSlots cov, Point a, Point b, double w0, double w1,
                   RowBand band, std::vector<std::uint32_t>& touched);
// The same in the canvas's own plane, which must hold the band's rows.
void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1, RowBand band,
                   std::vector<std::uint32_t>& touched);
// The same over all rows, listing pixels in the canvas's own list.
void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1);

// Blends every listed pixel once with its coverage, zeroes its coverage and empties the list.
void blend_touched(Canvas& canvas, CoverageSlots cov, const Paint& paint,
                   std::vector<std::uint32_t>& touched);
// The same with the canvas's own plane.
void blend_touched(Canvas& canvas, const Paint& paint, std::vector<std::uint32_t>& touched);
// The same for the canvas's own list.
void blend_touched(Canvas& canvas, const Paint& paint);

// cover_polyline with constant_width(half_width) and cover_segment within the band: the same
// coverage and the same listed pixels, with the work that depends only on the half-width done
// once, and runs of short segments of a thin stroke covered together. Pixels may be listed in
// another order than segment by segment; blend_touched's result does not depend on the order,
// as each pixel's blend reads and writes that pixel alone.
bool cover_constant_polyline(const Canvas& canvas, CoverageSlots cov, std::span<const Point> points,
                             double half_width, float& alpha, RowBand band,
                             std::vector<std::uint32_t>& touched);
// The same in the canvas's own plane, which must hold the band's rows.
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

namespace detail {

// Covers the band's rows of the stroke in cov and blends them; false when the thin rule leaves
// nothing to draw (then for every band alike).
template <HalfWidthFn Width>
bool stroke_band(Canvas& canvas, CoverageSlots cov, std::span<const Point> points, Width& width,
                 Paint paint, RowBand band, std::vector<std::uint32_t>& touched) {
  bool covered = false;
  if constexpr (is_constant_width<Width>) {
    covered =
        cover_constant_polyline(canvas, cov, points, width.half_width, paint.alpha, band, touched);
  } else {
    covered =
        cover_polyline(points, width, paint.alpha, [&](Point a, Point b, double w0, double w1) {
          cover_segment(canvas, cov, a, b, w0, w1, band, touched);
        });
  }
  if (covered) blend_touched(canvas, cov, paint, touched);
  return covered;
}

// The largest half-width a stroke asks for (NaN ignored).
template <HalfWidthFn Width>
double widest_of(std::span<const Point> points, Width& width) {
  if constexpr (is_constant_width<Width>) {
    return width.half_width;
  } else {
    double m = 0.0;
    for (std::uint64_t i = 0; i < points.size(); ++i)
      m = fmath::max(m, static_cast<double>(width(i)));
    return m;
  }
}

}  // namespace detail

// The rows of the band exactly as stroke_polyline draws them, in the plane's coverage and touched
// list instead of the canvas's (both all zero and empty on entry and on return). Calls on
// disjoint bands of one canvas may run at the same time, each with its own plane: each writes
// only its own rows of the canvas.
template <HalfWidthFn Width>
void stroke_polyline_rows(Canvas& canvas, std::span<const Point> points, Width&& width, Paint paint,
                          RowBand band, BandPlane& plane) {
  detail::stroke_band(canvas, detail::band_slots(canvas, plane, band), points, width, paint, band,
                      plane.touched);
}

// points in canvas units (an empty list draws nothing), half-widths in pixels. Drawn one band of
// the canvas's plane at a time: every pixel lies in one band and takes its largest coverage
// from every segment there, and the blend of a pixel reads and writes that pixel alone.
template <HalfWidthFn Width>
void stroke_polyline(Canvas& canvas, std::span<const Point> points, Width&& width, Paint paint) {
  const std::uint64_t rows = detail::stroke_plane_rows(canvas.width, canvas.height);
  std::vector<std::uint32_t>& touched = detail::canvas_touched(canvas);
  if (rows >= canvas.height) {
    detail::place_canvas_plane(canvas, 0);
    detail::stroke_band(canvas, detail::canvas_slots(canvas, RowBand{0, canvas.height}), points,
                        width, paint, RowBand{0, canvas.height}, touched);
    return;
  }
  if (points.empty()) return;
  const RowBand reach = detail::stroke_reach(canvas, points, detail::widest_of(points, width));
  for (std::uint64_t top = reach.begin; top < reach.end; top += rows) {
    const RowBand band{top, top + rows < reach.end ? top + rows : reach.end};
    detail::place_canvas_plane(canvas, top);
    if (!detail::stroke_band(canvas, detail::canvas_slots(canvas, band), points, width, paint, band,
                             touched))
      return;
  }
}

}  // namespace morvale::render
