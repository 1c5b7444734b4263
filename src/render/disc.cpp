/*
 * Draws discs, rings and sub-pixel splats onto a canvas. Canvas::dot and Canvas::ring convert
 * canvas units to pixels by scale. Marks with a radius under half a pixel go to splat_dot, which
 * turns the mark's area into alpha and passes it to splat_point, which spreads it bilinearly over
 * the four nearest pixels. Larger marks go to draw_disc, which walks a box clipped to the canvas
 * and blends each pixel by its antialiased coverage.
 */
#include "render/disc.hpp"

#include <cstdint>

#include "fmath/fmath.hpp"

namespace morvale::render {

namespace {

void blend_if_inside(Canvas& canvas, std::int64_t x, std::int64_t y, const Paint& paint, float w) {
  if (w == 0.0f) return;
  if (x < 0 || y < 0) return;
  const auto ux = static_cast<std::uint64_t>(x);
  const auto uy = static_cast<std::uint64_t>(y);
  if (ux >= canvas.width || uy >= canvas.height) return;
  blend_pixel_at(canvas, uy * canvas.width + ux, ux, uy, paint, w);
}

// A sub-pixel dot deposits the ink of its area. A negative radius has no area (squaring it
// would multiply the ink instead, without bound), so it draws nothing.
void splat_dot(Canvas& canvas, double x, double y, double radius, Paint paint) {
  if (radius < 0.0) return;
  // For example, radius 0.25 has an area of π·0.0625 ≈ 0.196, so an alpha of 1 becomes about
  // 0.196.
  paint.alpha = static_cast<float>((fmath::PI * radius) * radius) * paint.alpha;
  splat_point(canvas, x, y, paint);
}

}  // namespace

void draw_disc(Canvas& canvas, double cx, double cy, double inner, double outer,
               const Paint& paint) {
  // A NaN centre or outer radius leaves no pixel with a defined distance to the edge.
  if (fmath::is_nan(cx) || fmath::is_nan(cy) || fmath::is_nan(outer)) return;
  const double r = outer;
  const double last_x = static_cast<double>(canvas.width - 1);
  const double last_y = static_cast<double>(canvas.height - 1);
  // The box reaches one pixel past the radius so that the half-pixel antialiasing fringe is
  // included, and it is then clamped to the canvas. For example, cx = 10 and r = 2 give x0 =
  // floor(7) = 7 and x1 = ceil(13) = 13.
  const std::int64_t x0 = fmath::sat_i64(fmath::max(fmath::floor((cx - r) - 1.0), 0.0));
  const std::int64_t x1 = fmath::sat_i64(fmath::min(fmath::ceil((cx + r) + 1.0), last_x));
  const std::int64_t y0 = fmath::sat_i64(fmath::max(fmath::floor((cy - r) - 1.0), 0.0));
  const std::int64_t y1 = fmath::sat_i64(fmath::min(fmath::ceil((cy + r) + 1.0), last_y));
  // A disc wholly off the canvas clamps to a start that lies past its end.
  if (y0 > y1 || x0 > x1) return;
  const bool annulus = inner > 0.0;
  const std::uint64_t width = canvas.width;
  // The blend mode is resolved once, outside the pixel loops, into a compile-time value for
  // blend_pixel_as.
  with_blend_mode(paint.mode, [&](auto mode) {
    for (std::int64_t y = y0; y <= y1; ++y) {
      const auto uy = static_cast<std::uint64_t>(y);
      const double dy = (static_cast<double>(y) + 0.5) - cy;
      for (std::int64_t x = x0; x <= x1; ++x) {
        const auto ux = static_cast<std::uint64_t>(x);
        const double dx = (static_cast<double>(x) + 0.5) - cx;
        const double d = fmath::sqrt(dx * dx + dy * dy);
        // Coverage ramps over one pixel: a pixel centre at d = r gets 0.5, one at d <= r - 0.5 is
        // fully covered, and one at d >= r + 0.5 gets nothing.
        const double outer_cov = fmath::clamp((r + 0.5) - d, 0.0, 1.0);
        const double coverage =
            annulus ? fmath::min(fmath::clamp((d - inner) + 0.5, 0.0, 1.0), outer_cov) : outer_cov;
        if (coverage > 0.0) {
          blend_pixel_as<decltype(mode)::value>(canvas, uy * width + ux, ux, uy, paint,
                                                static_cast<float>(coverage));
        }
      }
    }
  });
}

void splat_point(Canvas& canvas, double x, double y, const Paint& paint) {
  // Pixel centres sit at integer + 0.5, so shifting by half a pixel lets floor find the upper-left
  // neighbour. For example, x = 10.75 gives gx = 10.25 and tx = 0.25, so pixel 10 gets 0.75 of the
  // weight and pixel 11 gets 0.25.
  const double gx = x + (-0.5);
  const double gy = y + (-0.5);
  // A NaN or infinite position has no nearest pixels (and no finite weights).
  if (!fmath::is_finite(gx) || !fmath::is_finite(gy)) return;
  const double fx = fmath::floor(gx);
  const double fy = fmath::floor(gy);
  const float tx = static_cast<float>(gx - fx);
  const float ty = static_cast<float>(gy - fy);
  const std::int64_t ix = fmath::sat_i64(fx);
  const std::int64_t iy = fmath::sat_i64(fy);
  // Saturated corners lie far outside the canvas; stepping past them must not overflow.
  const std::int64_t ix1 = ix == INT64_MAX ? ix : ix + 1;
  const std::int64_t iy1 = iy == INT64_MAX ? iy : iy + 1;
  blend_if_inside(canvas, ix, iy, paint, (1.0f - tx) * (1.0f - ty));
  blend_if_inside(canvas, ix1, iy, paint, (1.0f - ty) * tx);
  blend_if_inside(canvas, ix, iy1, paint, (1.0f - tx) * ty);
  blend_if_inside(canvas, ix1, iy1, paint, tx * ty);
}

void Canvas::dot(double x, double y, double r, Paint paint) {
  const double px = x * scale;
  const double py = y * scale;
  const double pr = r * scale;
  if (pr < 0.5) {
    splat_dot(*this, px, py, pr, paint);
    return;
  }
  draw_disc(*this, px, py, 0.0, pr, paint);
}

void Canvas::ring(double x, double y, double inner, double outer, Paint paint) {
  const double px = x * scale;
  const double py = y * scale;
  const double ro = outer * scale;
  const double ri = scale * inner;
  if (inner <= 0.0 && ro < 0.5) {
    splat_dot(*this, px, py, ro, paint);
    return;
  }
  // For example, ri = 10 and ro = 10.4 scale the alpha by 0.4 and give mid_outer = 10.7, so the
  // ring is drawn between radii 9.7 and 10.7.
  if (inner > 0.0 && ro - ri < 1.0) {
    paint.alpha = paint.alpha * static_cast<float>(fmath::max(ro - ri, 0.0));
    const double mid_outer = (ri + ro) * 0.5 + 0.5;
    draw_disc(*this, px, py, mid_outer - 1.0, mid_outer, paint);
    return;
  }
  draw_disc(*this, px, py, ri, ro, paint);
}

}  // namespace morvale::render
