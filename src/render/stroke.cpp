#include "render/stroke.hpp"

#include <cstdlib>
#include <utility>
#include <vector>

#include "detail/canvas_scratch.hpp"

namespace morvale::render::detail {

bool apply_thin_rule(double m, float& alpha) {
  if (!(m < 0.5)) return true;
  const float f = static_cast<float>(fmath::max(2.0 * m, 0.0));
  if (f <= 0.002f) return false;
  alpha = alpha * f;
  return true;
}

namespace {

constexpr double OUTSIDE_MARGIN = 1.0 + 1e-12;
constexpr double INSIDE_MARGIN = 1.0 - 1e-12;

// A pixel is covered only when its centre is nearer the segment than the segment's largest
// radius. Where both ends and that radius lie within 2^24 pixels the rounding of the arithmetic
// below stays under a millionth of a pixel, so a reach of that radius and a thousandth more keeps
// every covered pixel; farther ends or wider radii leave the whole padded box to the exact test.
// The bounds of that reach then lie below 2^26 pixels, where fmath's in-range floor and ceil
// hold.
constexpr double MODERATE_END = 16777216.0;  // 2^24 pixels
constexpr double REACH_SLACK = 1e-3;

// Boxes at least this many pixels on both sides narrow each row to the columns the segment can
// reach; smaller ones visit their few pixels without that per-row set-up. Either way only pixels
// that cannot be covered are left out, so the choice changes no pixel.
constexpr std::int64_t ROW_SPAN_SIDE = 4;

// The rows of a band that lie on the canvas.
RowBand on_canvas(const Canvas& canvas, RowBand band) {
  if (band.end > canvas.height) band.end = canvas.height;
  return band;
}

// The slots of a plane whose first row is first_row; the band's rows must lie within it.
CoverageSlots slots_for(const Canvas& canvas, LargeBuffer<float>& plane, std::uint64_t first_row,
                        RowBand band) {
  band = on_canvas(canvas, band);
  const std::uint64_t rows = plane.size() / canvas.width;
  if (band.begin < band.end && (band.begin < first_row || band.end - first_row > rows))
    std::abort();  // a band the plane does not hold: a programming error
  return CoverageSlots{plane.data(), first_row * canvas.width};
}

bool moderate_ends(double ax, double ay, double bx, double by) {
  return fmath::abs(ax) < MODERATE_END && fmath::abs(ay) < MODERATE_END &&
         fmath::abs(bx) < MODERATE_END && fmath::abs(by) < MODERATE_END;
}

// Inclusive pixel rectangle; empty when a first index passes its last.
struct PixelBox {
  std::int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  bool empty() const { return x0 > x1 || y0 > y1; }
};

// Columns [begin, end] of one row that can hold a positive coverage.
struct ColumnSpan {
  std::int64_t begin = 0, end = -1;
};

// A segment in pixels: first end, direction, and 1 / squared length (0 for a degenerate one,
// which is a disc around the first end).
struct SegmentFrame {
  double ax, ay, dx, dy, inv;
};

[[gnu::always_inline]] inline SegmentFrame frame_of(double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double l2 = dy * dy + dx * dx;
  return {ax, ay, dx, dy, l2 > 1e-12 ? 1.0 / l2 : 0.0};
}

// The point of a segment nearest a pixel centre (px, py): where it lies along the segment (s in
// [0, 1], or NaN) and its squared distance. along_y is (py - ay) · dy, the same for a whole row.
struct Nearest {
  double s, d2;
};

[[gnu::always_inline]] inline Nearest nearest_on(const SegmentFrame& g, double px, double py,
                                                 double along_y) {
  const double s = fmath::clamp(((px - g.ax) * g.dx + along_y) * g.inv, 0.0, 1.0);
  const double qx = s * g.dx + g.ax;
  const double qy = s * g.dy + g.ay;
  const double ey = qy - py;
  const double ex = qx - px;
  return {s, ey * ey + ex * ex};
}

// The radius at a pixel, and the squared distances beyond which it is empty and within which it
// is full. Far beyond the radius or well inside it less one pixel, the coverage is 0 or 1 with
// margins that dwarf every rounding; only the ramp between needs the square root.
struct RadiusLimits {
  double radius, outside, inside;
};

RadiusLimits limits_of(double radius) {
  const double inner = radius - 1.0;
  return {radius, radius * radius * OUTSIDE_MARGIN, inner * inner * INSIDE_MARGIN};
}

// Radius r0 at the first end growing by dr to the second, interpolated along the projection.
struct TaperedRadius {
  double r0, dr;
  RadiusLimits at(double s) const { return limits_of((s * dr + r0) + 0.5); }
};

// One finite radius r at both ends. s is in [0, 1] or NaN, so (s × 0 + r) + 0.5 is r + 0.5 for
// every finite s; a NaN s makes the squared distance NaN, which covers nothing with any radius.
struct SteadyRadius {
  RadiusLimits limits;
  explicit SteadyRadius(double r) : limits(limits_of(r + 0.5)) {}
  const RadiusLimits& at(double) const { return limits; }
};

// The coverage at squared distance d2 from a segment of that radius; 0 for none, also for a NaN
// d2, which neither short cut takes and whose square root the clamp passes on.
[[gnu::always_inline]] inline float coverage_at(double d2, const RadiusLimits& r) {
  if (d2 > r.outside) return 0.0f;
  if (d2 < r.inside) return 1.0f;
  const float c = static_cast<float>(fmath::clamp(r.radius - fmath::sqrt(d2), 0.0, 1.0));
  return c > 0.0f ? c : 0.0f;
}

// Raises a pixel's coverage to c where c is more, listing the pixel the first time it is
// covered.
[[gnu::always_inline]] inline void raise_coverage(float& slot, std::uint64_t index, float c,
                                                  std::vector<std::uint32_t>& touched) {
  if (!(c > 0.0f)) return;
  if (slot == 0.0f) touched.push_back(static_cast<std::uint32_t>(index));
  if (c > slot) slot = c;  // max(slot, c): neither can be NaN here
}

// Raises the coverage of columns [first, last] of row y to the segment's, listing each pixel
// the first time it is covered.
template <typename Radius>
[[gnu::always_inline]] inline void cover_row(CoverageSlots cov, std::uint64_t width, std::int64_t y,
                                             std::int64_t first, std::int64_t last,
                                             const SegmentFrame& g, const Radius& radius,
                                             std::vector<std::uint32_t>& touched) {
  const double py = static_cast<double>(y) + 0.5;  // row y has its centre at y + 0.5
  const double along_y = (py - g.ay) * g.dy;
  const std::uint64_t row = static_cast<std::uint64_t>(y) * width;
  for (std::int64_t x = first; x <= last; ++x) {
    const std::uint64_t index = row + static_cast<std::uint64_t>(x);
    float& slot = cov[index];
    if (slot == 1.0f) continue;  // already full: no segment can raise it
    const Nearest n = nearest_on(g, static_cast<double>(x) + 0.5, py, along_y);
    raise_coverage(slot, index, coverage_at(n.d2, radius.at(n.s)), touched);  // radius at least 1
  }
}

// The padded box of a segment within the canvas and the band, for ends or radii of any size.
PixelBox padded_box(const Canvas& canvas, RowBand band, double ax, double ay, double bx, double by,
                    double pad) {
  const double last_x = static_cast<double>(canvas.width - 1);
  const double last_y = static_cast<double>(canvas.height - 1);
  PixelBox box;
  box.x0 = fmath::sat_i64(fmath::max(fmath::floor(fmath::min(ax, bx) - pad), 0.0));
  box.x1 = fmath::sat_i64(fmath::min(fmath::ceil(fmath::max(ax, bx) + pad), last_x));
  box.y0 = fmath::sat_i64(fmath::max(fmath::floor(fmath::min(ay, by) - pad), 0.0));
  box.y1 = fmath::sat_i64(fmath::min(fmath::ceil(fmath::max(ay, by) + pad), last_y));
  if (box.y0 < static_cast<std::int64_t>(band.begin))
    box.y0 = static_cast<std::int64_t>(band.begin);
  if (box.y1 >= static_cast<std::int64_t>(band.end))
    box.y1 = static_cast<std::int64_t>(band.end) - 1;
  return box;
}

// The smallest and largest coordinates of one or more segments' ends, in pixels.
struct Extent {
  double left, right, top, bottom;
};

// Plain comparisons serve: moderate ends are never NaN, and a zero of either sign gives the
// same differences below.
[[gnu::always_inline]] inline Extent extent_of(double ax, double ay, double bx, double by) {
  return {ax < bx ? ax : bx, ax < bx ? bx : ax, ay < by ? ay : by, ay < by ? by : ay};
}

// The pixels whose centres lie within reach of an extent of moderate ends, within the canvas
// and the band (pixel x has its centre at x + 0.5). The padded box holds all of them, its pad
// being almost half a pixel more than the reach, so it need not be computed.
PixelBox reach_box(const Canvas& canvas, RowBand band, const Extent& e, double reach) {
  PixelBox box;
  box.y0 = fmath::ceil_i64_in_range((e.top - reach) - 0.5);
  box.y1 = fmath::floor_i64_in_range((e.bottom + reach) - 0.5);
  const auto band_top = static_cast<std::int64_t>(band.begin);
  const auto band_last = static_cast<std::int64_t>(band.end) - 1;
  const auto last_row = static_cast<std::int64_t>(canvas.height) - 1;
  if (box.y0 < band_top) box.y0 = band_top;
  if (box.y1 > band_last) box.y1 = band_last;
  if (box.y1 > last_row) box.y1 = last_row;
  if (box.y0 > box.y1) return box;  // a band that misses the segment pays no more
  box.x0 = fmath::ceil_i64_in_range((e.left - reach) - 0.5);
  box.x1 = fmath::floor_i64_in_range((e.right + reach) - 0.5);
  const auto last_column = static_cast<std::int64_t>(canvas.width) - 1;
  if (box.x0 < 0) box.x0 = 0;
  if (box.x1 > last_column) box.x1 = last_column;
  return box;
}

// Every pixel centre nearer the segment than reach lies, on row py, within reach across of the
// part of the segment within reach down: a parallelogram around the capsule.
ColumnSpan reachable_columns(const SegmentFrame& g, double reach, double py) {
  double s0 = 0.0, s1 = 1.0;
  if (g.dy != 0.0) {
    const double lo = (py - reach - g.ay) / g.dy;
    const double hi = (py + reach - g.ay) / g.dy;
    // Finite and never NaN here: plain comparisons serve.
    const double first = lo < hi ? lo : hi, second = lo < hi ? hi : lo;
    s0 = first > 0.0 ? first : 0.0;
    s1 = second < 1.0 ? second : 1.0;
    if (s0 > s1) return {};
  } else if (!(fmath::abs(py - g.ay) < reach)) {
    return {};
  }
  const double xa = s0 * g.dx + g.ax, xb = s1 * g.dx + g.ax;
  return {fmath::ceil_i64_in_range(((xa < xb ? xa : xb) - reach) - 0.5),
          fmath::floor_i64_in_range(((xa < xb ? xb : xa) + reach) - 0.5)};
}

// Raises the coverage of the box's pixels to one segment's, each row narrowed to the columns
// within reach when row_spans says so.
template <typename Radius>
[[gnu::always_inline]] inline void cover_box(const Canvas& canvas, CoverageSlots cov,
                                             const PixelBox& box, bool row_spans,
                                             const SegmentFrame& g, double reach,
                                             const Radius& radius,
                                             std::vector<std::uint32_t>& touched) {
  for (std::int64_t y = box.y0; y <= box.y1; ++y) {
    std::int64_t first = box.x0, last = box.x1;
    if (row_spans) {
      const ColumnSpan span = reachable_columns(g, reach, static_cast<double>(y) + 0.5);
      if (span.begin > first) first = span.begin;
      if (span.end < last) last = span.end;
    }
    cover_row(cov, canvas.width, y, first, last, g, radius, touched);
  }
}

[[gnu::always_inline]] inline bool worth_row_spans(const PixelBox& box) {
  return box.x1 - box.x0 >= ROW_SPAN_SIDE - 1 && box.y1 - box.y0 >= ROW_SPAN_SIDE - 1;
}

// Raises the coverage plane to one segment's (ends in pixels, not NaN; widest its largest
// radius) within the band's rows.
template <typename Radius>
[[gnu::always_inline]] inline void cover_capsule(const Canvas& canvas, CoverageSlots cov,
                                                 RowBand band, double ax, double ay, double bx,
                                                 double by, double widest, const Radius& radius,
                                                 std::vector<std::uint32_t>& touched) {
  const double reach = (widest + 0.5) + REACH_SLACK;
  const bool moderate = moderate_ends(ax, ay, bx, by) && reach < MODERATE_END;
  const PixelBox box = moderate ? reach_box(canvas, band, extent_of(ax, ay, bx, by), reach)
                                : padded_box(canvas, band, ax, ay, bx, by, widest + 1.0);
  if (box.empty()) return;
  cover_box(canvas, cov, box, moderate && worth_row_spans(box), frame_of(ax, ay, bx, by), reach,
            radius, touched);
}

}  // namespace

void cover_segment(const Canvas& canvas, CoverageSlots cov, Point a, Point b, double w0, double w1,
                   RowBand band, std::vector<std::uint32_t>& touched) {
  const double scale = canvas.scale;
  const double ax = a.x * scale, ay = a.y * scale;
  const double bx = b.x * scale, by = b.y * scale;
  // A NaN end makes every distance NaN: no pixel could be covered.
  if (fmath::is_nan(ax) || fmath::is_nan(ay) || fmath::is_nan(bx) || fmath::is_nan(by)) return;
  const double r0 = fmath::max(w0, 0.5);
  const double r1 = fmath::max(w1, 0.5);
  cover_capsule(canvas, cov, band, ax, ay, bx, by, fmath::max(r0, r1), TaperedRadius{r0, r1 - r0},
                touched);
}

void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1, RowBand band,
                   std::vector<std::uint32_t>& touched) {
  cover_segment(canvas, canvas_slots(canvas, band), a, b, w0, w1, band, touched);
}

void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1) {
  cover_segment(canvas, a, b, w0, w1, RowBand{0, canvas.height},
                CanvasScratch::stroke_touched(canvas));
}

namespace {

// A point of a polyline in pixels; moderate when both coordinates lie below 2^24 pixels (so
// neither is NaN).
struct PixelPoint {
  double x, y;
  bool moderate;
};

[[gnu::always_inline]] inline PixelPoint pixel_point(Point p, double scale) {
  const double x = p.x * scale, y = p.y * scale;
  return {x, y, fmath::abs(x) < MODERATE_END && fmath::abs(y) < MODERATE_END};
}

// A segment of a polyline of one radius whose ends are not both moderate (either may be NaN).
template <typename Radius>
[[gnu::noinline]] void cover_far_segment(const Canvas& canvas, CoverageSlots cov, RowBand band,
                                         const PixelPoint& a, const PixelPoint& b, double r,
                                         const Radius& radius,
                                         std::vector<std::uint32_t>& touched) {
  // A NaN end makes every distance NaN: no pixel could be covered.
  if (fmath::is_nan(a.x) || fmath::is_nan(a.y) || fmath::is_nan(b.x) || fmath::is_nan(b.y)) return;
  cover_capsule(canvas, cov, band, a.x, a.y, b.x, b.y, r, radius, touched);
}

// Every segment of a polyline of one radius r, one by one.
template <typename Radius>
void cover_each_segment(const Canvas& canvas, CoverageSlots cov, std::span<const Point> points,
                        double r, const Radius& radius, RowBand band,
                        std::vector<std::uint32_t>& touched) {
  const double scale = canvas.scale;
  const std::uint64_t n = points.size();
  PixelPoint a = pixel_point(points[0], scale);
  // A single point is one segment from it to itself.
  for (std::uint64_t i = n == 1 ? 0 : 1; i < n; ++i) {
    const PixelPoint b = pixel_point(points[i], scale);
    if (a.moderate && b.moderate) {
      cover_capsule(canvas, cov, band, a.x, a.y, b.x, b.y, r, radius, touched);
    } else {
      cover_far_segment(canvas, cov, band, a, b, r, radius, touched);
    }
    a = b;
  }
}

// Consecutive short segments of a thin polyline, covered together: each pixel of their joint
// box takes the smallest squared distance to any of them, and one coverage from it. That is the
// largest coverage any of them gives the pixel, which drawing them one by one keeps: with one
// radius the coverage never grows with the squared distance (the square root, the difference
// from the radius, the clamp and the narrowing to 32 bits are each monotonic, and the two short
// cuts give 1 below the ramp and nothing above it). A pixel of the joint box outside a segment's
// own box lies beyond its reach, so the segment gives it nothing either way. Only the order in
// which pixels are first listed can differ from drawing one by one; the blend of a listed pixel
// reads and writes that pixel alone, so the picture is the same.
constexpr double RUN_RADIUS = 1.0;  // thicker strokes draw segment by segment
constexpr std::size_t RUN_SEGMENTS = 8;
// The largest extent of a run's ends, in pixels: for a radius of half a pixel its box stays
// within three pixels a side. Which segments share a run changes no pixel.
constexpr double RUN_EXTENT = 0.75;

struct SegmentRun {
  SegmentFrame frames[RUN_SEGMENTS];
  std::size_t count = 0;
  Extent extent{};
};

[[gnu::always_inline]] inline double squared_distance(const SegmentFrame& g, double px, double py) {
  return nearest_on(g, px, py, (py - g.ay) * g.dy).d2;
}

void cover_run(const Canvas& canvas, CoverageSlots cov, RowBand band, const SegmentRun& run,
               double reach, const RadiusLimits& r, std::vector<std::uint32_t>& touched) {
  const PixelBox box = reach_box(canvas, band, run.extent, reach);
  if (box.empty()) return;
  const std::uint64_t width = canvas.width;
  for (std::int64_t y = box.y0; y <= box.y1; ++y) {
    const double py = static_cast<double>(y) + 0.5;
    const std::uint64_t row = static_cast<std::uint64_t>(y) * width;
    for (std::int64_t x = box.x0; x <= box.x1; ++x) {
      const std::uint64_t index = row + static_cast<std::uint64_t>(x);
      float& slot = cov[index];
      if (slot == 1.0f) continue;  // already full: no segment can raise it
      const double px = static_cast<double>(x) + 0.5;
      double nearest = squared_distance(run.frames[0], px, py);
      for (std::size_t k = 1; k < run.count; ++k) {
        const double d2 = squared_distance(run.frames[k], px, py);
        nearest = d2 < nearest ? d2 : nearest;  // finite: plain comparisons serve
      }
      raise_coverage(slot, index, coverage_at(nearest, r), touched);
    }
  }
}

[[gnu::always_inline]] inline Extent joint_extent(const Extent& a, const Extent& b) {
  return {a.left < b.left ? a.left : b.left, a.right > b.right ? a.right : b.right,
          a.top < b.top ? a.top : b.top, a.bottom > b.bottom ? a.bottom : b.bottom};
}

[[gnu::always_inline]] inline bool within_run_extent(const Extent& e) {
  return e.right - e.left <= RUN_EXTENT && e.bottom - e.top <= RUN_EXTENT;
}

// Every segment of a polyline of one radius r ≤ RUN_RADIUS: short ones in runs, longer ones
// one by one.
void cover_thin_polyline(const Canvas& canvas, CoverageSlots cov, std::span<const Point> points,
                         double r, RowBand band, std::vector<std::uint32_t>& touched) {
  const SteadyRadius radius(r);
  const double scale = canvas.scale;
  const double reach = (r + 0.5) + REACH_SLACK;
  const std::uint64_t n = points.size();
  SegmentRun run;
  PixelPoint a = pixel_point(points[0], scale);
  // A single point is one segment from it to itself.
  for (std::uint64_t i = n == 1 ? 0 : 1; i < n; ++i) {
    const PixelPoint b = pixel_point(points[i], scale);
    if (!(a.moderate && b.moderate)) {
      cover_far_segment(canvas, cov, band, a, b, r, radius, touched);
      a = b;
      continue;
    }
    const Extent e = extent_of(a.x, a.y, b.x, b.y);
    if (!within_run_extent(e)) {
      cover_capsule(canvas, cov, band, a.x, a.y, b.x, b.y, r, radius, touched);
      a = b;
      continue;
    }
    const Extent joint = run.count == 0 ? e : joint_extent(run.extent, e);
    if (run.count == RUN_SEGMENTS || !within_run_extent(joint)) {
      cover_run(canvas, cov, band, run, reach, radius.limits, touched);
      run.count = 0;
      run.extent = e;
    } else {
      run.extent = joint;
    }
    run.frames[run.count++] = frame_of(a.x, a.y, b.x, b.y);
    a = b;
  }
  if (run.count > 0) cover_run(canvas, cov, band, run, reach, radius.limits, touched);
}

}  // namespace

bool cover_constant_polyline(const Canvas& canvas, CoverageSlots cov, std::span<const Point> points,
                             double half_width, float& alpha, RowBand band,
                             std::vector<std::uint32_t>& touched) {
  if (points.empty()) return false;
  // The largest of 0 and one half-width repeated is that of 0 and it once.
  if (!apply_thin_rule(fmath::max(0.0, half_width), alpha)) return false;
  const double r = fmath::max(half_width, 0.5);
  if (r <= RUN_RADIUS) {
    cover_thin_polyline(canvas, cov, points, r, band, touched);
  } else if (fmath::is_finite(r)) {
    cover_each_segment(canvas, cov, points, r, SteadyRadius(r), band, touched);
  } else {
    cover_each_segment(canvas, cov, points, r, TaperedRadius{r, r - r}, band, touched);
  }
  return true;
}

bool cover_constant_polyline(Canvas& canvas, std::span<const Point> points, double half_width,
                             float& alpha, RowBand band, std::vector<std::uint32_t>& touched) {
  return cover_constant_polyline(canvas, canvas_slots(canvas, band), points, half_width, alpha,
                                 band, touched);
}

bool cover_constant_polyline(Canvas& canvas, std::span<const Point> points, double half_width,
                             float& alpha) {
  return cover_constant_polyline(canvas, points, half_width, alpha, RowBand{0, canvas.height},
                                 CanvasScratch::stroke_touched(canvas));
}

void blend_touched(Canvas& canvas, CoverageSlots stroke_cov, const Paint& paint,
                   std::vector<std::uint32_t>& touched) {
  const bool grained = paint.grain > 0.0f;
  with_blend_mode(paint.mode, [&](auto mode) {
    for (const std::uint32_t index : touched) {
      const float c = stroke_cov[index];
      stroke_cov[index] = 0.0f;
      std::uint64_t x = 0, y = 0;
      if (grained) detail::split_index(index, canvas.width, x, y);
      blend_pixel_as<decltype(mode)::value>(canvas, index, x, y, paint, c);
    }
  });
  touched.clear();
}

void blend_touched(Canvas& canvas, const Paint& paint, std::vector<std::uint32_t>& touched) {
  // Every listed pixel lies in the rows the plane holds now.
  LargeBuffer<float>& plane = CanvasScratch::stroke_cov(canvas);
  blend_touched(canvas,
                CoverageSlots{plane.data(), CanvasScratch::stroke_first_row(canvas) * canvas.width},
                paint, touched);
}

void blend_touched(Canvas& canvas, const Paint& paint) {
  blend_touched(canvas, paint, CanvasScratch::stroke_touched(canvas));
}

// The canvas's own coverage rows for a band; the planes are released only after the last stroke,
// so drawing without them is a bug.
CoverageSlots canvas_slots(Canvas& canvas, RowBand band) {
  LargeBuffer<float>& plane = CanvasScratch::stroke_cov(canvas);
  if (plane.empty()) std::abort();
  return slots_for(canvas, plane, CanvasScratch::stroke_first_row(canvas), band);
}

std::vector<std::uint32_t>& canvas_touched(Canvas& canvas) {
  return CanvasScratch::stroke_touched(canvas);
}

RowBand stroke_reach(const Canvas& canvas, std::span<const Point> points, double widest) {
  const RowBand all{0, canvas.height};
  double lo = 0.0, hi = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double y = points[i].y * canvas.scale;
    if (!fmath::is_finite(y)) return all;
    lo = i == 0 ? y : fmath::min(lo, y);
    hi = i == 0 ? y : fmath::max(hi, y);
  }
  // The stroker's own padding (radius at least half a pixel, plus one) and a pixel to spare.
  const double pad = fmath::max(widest, 0.5) + 3.0;
  if (!fmath::is_finite(pad)) return all;
  const double top = fmath::max(fmath::floor(lo - pad), 0.0);
  const double bottom = fmath::min(fmath::ceil(hi + pad) + 1.0, static_cast<double>(canvas.height));
  if (!(top < bottom)) return {0, 0};
  return {fmath::sat_u64(top), fmath::sat_u64(bottom)};
}

void place_canvas_plane(Canvas& canvas, std::uint64_t first_row) {
  CanvasScratch::stroke_first_row(canvas) = first_row;
}

CoverageSlots band_slots(const Canvas& canvas, BandPlane& plane, RowBand band) {
  band = on_canvas(canvas, band);
  const std::uint64_t rows = band.end > band.begin ? band.end - band.begin : 0;
  if (plane.cov.size() < rows * canvas.width)
    plane.cov = LargeBuffer<float>(rows * canvas.width, 0.0f);
  plane.first_row = band.begin;
  return slots_for(canvas, plane.cov, band.begin, band);
}

}  // namespace morvale::render::detail
