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

// Columns [begin, end] of one row that can hold a positive coverage.
struct ColumnSpan {
  std::int64_t begin = 0, end = -1;
};

// A pixel is covered only when its centre is nearer the segment than the segment's largest
// radius. Where both ends lie within 2^24 pixels the rounding of the arithmetic below stays
// under a millionth of a pixel, so a reach of that radius and a thousandth more keeps every
// covered pixel; farther ends leave the whole box to the exact test.
constexpr double MODERATE_END = 16777216.0;  // 2^24 pixels
constexpr double REACH_SLACK = 1e-3;

bool moderate_ends(double ax, double ay, double bx, double by) {
  return fmath::abs(ax) < MODERATE_END && fmath::abs(ay) < MODERATE_END &&
         fmath::abs(bx) < MODERATE_END && fmath::abs(by) < MODERATE_END;
}

// Every pixel centre nearer the segment than reach lies, on row py, within reach across of the
// part of the segment within reach down: a parallelogram around the capsule.
ColumnSpan reachable_columns(double ax, double ay, double dx, double dy, double reach, double py) {
  double s0 = 0.0, s1 = 1.0;
  if (dy != 0.0) {
    const double lo = (py - reach - ay) / dy;
    const double hi = (py + reach - ay) / dy;
    // Finite and never NaN here: plain comparisons serve.
    const double first = lo < hi ? lo : hi, second = lo < hi ? hi : lo;
    s0 = first > 0.0 ? first : 0.0;
    s1 = second < 1.0 ? second : 1.0;
    if (s0 > s1) return {};
  } else if (!(fmath::abs(py - ay) < reach)) {
    return {};
  }
  const double xa = s0 * dx + ax, xb = s1 * dx + ax;
  // Column x has its centre at x + 0.5.
  return {fmath::sat_i64(fmath::ceil(((xa < xb ? xa : xb) - reach) - 0.5)),
          fmath::sat_i64(fmath::floor(((xa < xb ? xb : xa) + reach) - 0.5))};
}

}  // namespace

void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1, RowBand band,
                   std::vector<std::uint32_t>& touched) {
  // The planes are released only after the last stroke; drawing without them is a bug.
  LargeBuffer<float>& stroke_cov = CanvasScratch::stroke_cov(canvas);
  if (stroke_cov.size() != canvas.pixel_count()) std::abort();
  const double scale = canvas.scale;
  const double ax = a.x * scale, ay = a.y * scale;
  const double bx = b.x * scale, by = b.y * scale;
  // A NaN end makes every distance NaN: no pixel could be covered.
  if (fmath::is_nan(ax) || fmath::is_nan(ay) || fmath::is_nan(bx) || fmath::is_nan(by)) return;
  const double r0 = fmath::max(w0, 0.5);
  const double r1 = fmath::max(w1, 0.5);
  const double pad = fmath::max(r0, r1) + 1.0;

  const double last_x = static_cast<double>(canvas.width - 1);
  const double last_y = static_cast<double>(canvas.height - 1);
  const std::int64_t x0 = fmath::sat_i64(fmath::max(fmath::floor(fmath::min(ax, bx) - pad), 0.0));
  const std::int64_t x1 = fmath::sat_i64(fmath::min(fmath::ceil(fmath::max(ax, bx) + pad), last_x));
  std::int64_t y0 = fmath::sat_i64(fmath::max(fmath::floor(fmath::min(ay, by) - pad), 0.0));
  std::int64_t y1 = fmath::sat_i64(fmath::min(fmath::ceil(fmath::max(ay, by) + pad), last_y));
  if (y0 < static_cast<std::int64_t>(band.begin)) y0 = static_cast<std::int64_t>(band.begin);
  if (y1 >= static_cast<std::int64_t>(band.end)) y1 = static_cast<std::int64_t>(band.end) - 1;
  if (x0 > x1 || y0 > y1) return;

  const bool moderate = moderate_ends(ax, ay, bx, by);
  const double reach = (fmath::max(r0, r1) + 0.5) + REACH_SLACK;
  if (moderate) {
    // Row y has its centre at y + 0.5.
    const std::int64_t top = fmath::sat_i64(fmath::ceil((fmath::min(ay, by) - reach) - 0.5));
    const std::int64_t bottom = fmath::sat_i64(fmath::floor((fmath::max(ay, by) + reach) - 0.5));
    if (top > y0) y0 = top;
    if (bottom < y1) y1 = bottom;
  }

  const double dx = bx - ax;
  const double dy = by - ay;
  const double l2 = dy * dy + dx * dx;
  const double inv = l2 > 1e-12 ? 1.0 / l2 : 0.0;
  const double dr = r1 - r0;

  float* cov = stroke_cov.data();
  const std::uint64_t width = canvas.width;
  for (std::int64_t y = y0; y <= y1; ++y) {
    const double py = static_cast<double>(y) + 0.5;
    const std::uint64_t row = static_cast<std::uint64_t>(y) * width;
    std::int64_t first = x0, last = x1;
    if (moderate) {
      const ColumnSpan span = reachable_columns(ax, ay, dx, dy, reach, py);
      if (span.begin > first) first = span.begin;
      if (span.end < last) last = span.end;
    }
    for (std::int64_t x = first; x <= last; ++x) {
      const std::uint64_t index = row + static_cast<std::uint64_t>(x);
      float& slot = cov[index];
      if (slot == 1.0f) continue;  // already full: no segment can raise it
      const double px = static_cast<double>(x) + 0.5;
      const double s = fmath::clamp(((px - ax) * dx + (py - ay) * dy) * inv, 0.0, 1.0);
      const double qx = s * dx + ax;
      const double qy = s * dy + ay;
      const double ey = qy - py;
      const double ex = qx - px;
      const double d2 = ey * ey + ex * ex;
      const double radius = (s * dr + r0) + 0.5;  // at least 1
      // Far beyond the radius or well inside it less one pixel, the coverage is 0 or 1 with
      // margins that dwarf every rounding; only the ramp between needs the square root.
      if (d2 > radius * radius * OUTSIDE_MARGIN) continue;
      float c = 1.0f;
      const double inner = radius - 1.0;
      if (!(d2 < inner * inner * INSIDE_MARGIN)) {
        const double dist = fmath::sqrt(d2);
        c = static_cast<float>(fmath::clamp(radius - dist, 0.0, 1.0));
        if (!(c > 0.0f)) continue;
      }
      if (slot == 0.0f) touched.push_back(static_cast<std::uint32_t>(index));
      if (c > slot) slot = c;  // max(slot, c): neither can be NaN here
    }
  }
}

void cover_segment(Canvas& canvas, Point a, Point b, double w0, double w1) {
  cover_segment(canvas, a, b, w0, w1, RowBand{0, canvas.height},
                CanvasScratch::stroke_touched(canvas));
}

void blend_touched(Canvas& canvas, const Paint& paint, std::vector<std::uint32_t>& touched) {
  const bool grained = paint.grain > 0.0f;
  LargeBuffer<float>& stroke_cov = CanvasScratch::stroke_cov(canvas);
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

void blend_touched(Canvas& canvas, const Paint& paint) {
  blend_touched(canvas, paint, CanvasScratch::stroke_touched(canvas));
}

}  // namespace morvale::render::detail
